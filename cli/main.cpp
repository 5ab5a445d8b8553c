// tessel-cli: SPR sprites to and from numbered runs of image files (BMP, PNG), one file or whole
// folder trees, and their actions drawn into animated GIF files.
//
// Exit codes: 0 when everything asked for was done, 1 when a file failed (each failure has its
// own "PATH: reason" line on stderr), 2 for a command line that cannot be run, 130 and 143 when
// SIGINT or SIGTERM stopped it. In a recursive batch an output that already exists is a skip,
// not a failure: the file is counted and left alone, and a rerun over a half-converted tree
// converts only what is new.

#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/console.h"
#include "cli/convert_job.h"
#include "cli/info.h"
#include "cli/interrupt.h"
#include "cli/paths.h"
#include "cli/render_job.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/image_formats.h"
#include "formats/limits.h"
#include "formats/palette_file.h"
#include "formats/true_colour.h"

namespace {

namespace fs = std::filesystem;
using namespace tessel;
using namespace tessel::cli;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// What the parser stores for `convert`. AddConvertOptions binds the options to these fields by
// reference, so the object must stay alive until parsing is over. An empty string means that the
// option was not given, and Convert, ConvertOne and ConvertTree branch on that.
struct ConvertArgs {
  std::string in;
  std::string out;
  std::string recursive;
  std::string to;
  std::string outDir;
  // 0 stands for "not given": the option itself accepts 1 to 4096 only.
  unsigned jobs = 0;
  std::string palette;
  bool approximate = false;
  std::string savePalette;
  bool edge = false;
  bool force = false;
  bool update = false;
  bool quiet = false;
  bool strict = false;
  bool indexed = false;
  // Convert parses this text even without --indexed, so the default has to be a word that
  // ParseBackground accepts.
  std::string transparent = "auto";
  bool verbose = false;
  // Kept as text because of the unit; ParseByteCount turns it into bytes once parsing is over.
  std::string maxMemory;
};

// What the parser stores for `render`, bound by reference as ConvertArgs is. `out` serves both
// modes: a file or folder for one sprite, the root of the mirrored tree with --recursive.
struct RenderArgs {
  std::string sprite;
  std::string act;
  // Optional rather than a plain number, because action 0 is a valid choice and must differ from
  // no choice.
  std::optional<std::uint32_t> action;
  bool all = false;
  int scale = 1;
  std::string out;
  std::string recursive;
  unsigned jobs = 0;
  bool force = false;
  bool quiet = false;
};

// "512M", "2G", "64MiB", "300000000": a byte count with an optional binary unit (K, M, G, with
// or without "iB" or "B"), case ignored. 0 when the text is not one.
std::uint64_t ParseByteCount(const std::string& text) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    // Checked before multiplying: up to this bound, value * 10 + 9 still fits in 64 bits, so the
    // next line cannot wrap round to a small number.
    if (value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
  }
  // A unit without a number, such as "M", and a sign, as in "-5", both end here.
  if (digits == 0) return 0;
  // Whatever follows the digits must match a unit exactly once upper-cased. "1.5G" leaves ".5G"
  // and "512 M" leaves " M", so both are refused.
  std::string unit;
  for (char c : text.substr(digits))
    unit.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  int shift = 0;
  if (unit == "" || unit == "B") {
    shift = 0;
  } else if (unit == "K" || unit == "KB" || unit == "KIB") {
    shift = 10;
  } else if (unit == "M" || unit == "MB" || unit == "MIB") {
    shift = 20;
  } else if (unit == "G" || unit == "GB" || unit == "GIB") {
    shift = 30;
  } else {
    return 0;
  }
  // Refuses a value whose top bits the shift would push out. "512M" passes and gives 512 << 20 =
  // 536870912; with G the largest number accepted is 2^34 - 1.
  if (value > (UINT64_MAX >> shift)) return 0;
  return value << shift;
}

// Returns the exit status as well as printing, so that a caller can report and leave in one return
// statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s\nRun with --help for more information.\n", message.c_str());
  return kExitUsage;
}

bool ReadPaletteFile(const fs::path& path, Palette& palette) {
  std::vector<std::uint8_t> bytes;
  // The size cap is handed to the read itself, and decoding runs only after a successful read.
  // Either failure ends in the same single "PATH: reason" line, so the caller has nothing left to
  // print.
  Status status = ReadWholeFile(path, bytes, kMaxPaletteFileSize);
  if (status.ok()) status = DecodePalette(bytes, palette);
  if (!status.ok()) {
    std::fprintf(stderr, "%s: %s\n", Display(path).c_str(), Describe(status).c_str());
  }
  return status.ok();
}

// "_000.bmp, _000.png": the first files of runs in every format of the table.
std::string RunFirstFiles() {
  std::string text;
  for (const ImageFormat& format : ImageFormats()) {
    // A format may have several suffixes, and each gets its own entry. The narrowing cast below
    // keeps a suffix intact only while it is plain ASCII.
    for (const std::u16string_view suffix : format.suffixes) {
      if (!text.empty()) text += ", ";
      text += "_000";
      for (const char16_t c : suffix)
        text.push_back(static_cast<char>(c));
    }
  }
  return text;
}

// "bmp|png|spr": what --to takes, from the table of image formats.
std::vector<std::string> TargetNames() {
  // The names are lower-cased because --to compares them exactly as they stand here. ConvertTree
  // later hands the chosen one to ImageFormatForName.
  std::vector<std::string> names;
  for (const ImageFormat& format : ImageFormats()) {
    std::string name;
    for (const char c : format.name)
      name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    names.push_back(std::move(name));
  }
  // Added by hand, as the sprite format is a target but not an entry in the table of image
  // formats.
  names.push_back("spr");
  return names;
}

std::string Joined(const std::vector<std::string>& names, const char* separator) {
  std::string text;
  // The separator goes in front of each name once there is text before it, so none trails: bmp,
  // png and spr with "|" give "bmp|png|spr".
  for (const std::string& name : names)
    text += (text.empty() ? "" : separator) + name;
  return text;
}

// Where a single conversion writes: OUT as given, inside OUT when it is a folder (an existing
// one, or any path ending in a separator), beside IN when there is no OUT. A sprite becomes a BMP
// run unless OUT names the first file of a run in another format.
std::optional<fs::path> SingleOutput(const fs::path& in, InputKind kind, const std::string& out) {
  // in.parent_path() is the folder of IN, so the output lands beside it under a name that OutputIn
  // derives from the input.
  if (out.empty()) return OutputIn(in.parent_path(), in, kind);
  const fs::path given = PathArg(out);
  std::error_code ec;
  // "gifs/" has an empty filename and so counts as a folder even before it exists. The error code
  // keeps is_directory from throwing; a path it cannot query is treated as a file name.
  if (given.filename().empty() || fs::is_directory(given, ec)) return OutputIn(given, in, kind);
  // The output must be of the opposite kind: a sprite needs a run's first file, a run needs a
  // sprite. Any other answer from KindOf, kUnknown included, gives no path, and ConvertOne reports
  // a usage error.
  const bool fits = KindOf(given) == (kind == InputKind::kSpr ? InputKind::kRun : InputKind::kSpr);
  if (!fits) return std::nullopt;
  return given;
}

int ConvertOne(const ConvertArgs& args, const ConvertSettings& settings) {
  // The parser cannot demand IN, since --recursive takes its place, so its absence is caught here.
  if (args.in.empty()) return UsageError("convert: IN is required (or --recursive DIR --to ...)");
  const fs::path in = PathArg(args.in);
  const InputKind kind = KindOf(in);
  if (kind == InputKind::kUnknown) {
    return UsageError("convert: IN must be an SPR file (.spr) or a run's first file (" +
                      RunFirstFiles() + ")");
  }
  // Settled before ConvertFile runs, so an unsuitable OUT costs exit status 2 and no conversion is
  // begun.
  const std::optional<fs::path> out = SingleOutput(in, kind, args.out);
  if (!out) {
    return UsageError(kind == InputKind::kSpr
                          ? "convert: OUT must be a folder or a run's first file (" +
                                RunFirstFiles() + ")"
                          : "convert: OUT must be a folder or an SPR file (.spr)");
  }
  const ConvertResult result = ConvertFile(in, kind, *out, settings);
  switch (result.outcome) {
    case Outcome::kConverted:
      // Warnings go to stderr even with --quiet, which silences only the line about success.
      for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "%s: %s\n", Display(in).c_str(), warning.c_str());
      if (!args.quiet) {
        std::printf("converted %s -> %s (%d frames)\n", Display(in).c_str(), Display(*out).c_str(),
                    static_cast<int>(result.frames));
      }
      return 0;
    // For a skip, `reason` holds the path of the existing output, not a sentence; both messages
    // below are built around it.
    case Outcome::kSkipped:
      // With --update a skip means the output is newer than the input: nothing left to do.
      if (settings.update) {
        if (!args.quiet) std::printf("%s is up to date\n", result.reason.c_str());
        return 0;
      }
      std::fprintf(stderr, "%s: not converted, %s exists (--force overwrites)\n",
                   Display(in).c_str(), result.reason.c_str());
      return kExitFailed;
    // Both share the "PATH: reason" line after the switch. For a stop, the status 1 returned there
    // is replaced in Convert by the signal's own.
    case Outcome::kStopped:
    case Outcome::kFailed:
      break;
  }
  std::fprintf(stderr, "%s: %s\n", Display(in).c_str(), result.reason.c_str());
  return kExitFailed;
}

int ConvertTree(const ConvertArgs& args, const ConvertSettings& settings) {
  BatchOptions options;
  options.root = PathArg(args.recursive);
  options.outRoot = PathArg(args.outDir);
  // The chosen name decides the direction. An image format means sprites are searched for and
  // turned into runs of that format. The lambda keeps only a pointer to the format, so the table
  // entry has to outlive the batch.
  if (const ImageFormat* format = ImageFormatForName(args.to); format != nullptr) {
    options.from = InputKind::kSpr;
    options.outputIn = [format](const fs::path& folder, const fs::path& input) {
      return OutputIn(folder, input, InputKind::kSpr, *format);
    };
  } else {
    // "spr" is left as the target: runs are the input, and outputIn keeps its default, as no image
    // format has to be chosen.
    options.from = InputKind::kRun;
  }
  options.threads = args.jobs;
  options.settings = settings;
  // The progress mode is chosen from stderr, so sending stdout to a file does not change it.
  ProgressReporter reporter(stdout, stderr, ChooseProgressMode(stderr, args.quiet), args.verbose);
  const BatchSummary summary = RunBatch(options, reporter);
  if (!args.quiet) {
    std::printf("converted %d, skipped %d (exists), failed %d\n", summary.converted,
                summary.skipped, summary.failed);
    // stdout may be buffered while stderr is not. Without the flush, the "stopped by" line could
    // come out ahead of the summary when both go to one place.
    std::fflush(stdout);
  }
  // Tested before the failure count, so an interrupted batch reports the stop even when some files
  // failed: SIGINT gives 128 + 2 = 130, not 1.
  if (StopRequested()) {
    std::fprintf(stderr, "stopped by %s: %d files not started; a rerun converts them\n", StopName(),
                 summary.notStarted);
    return StopExitCode();
  }
  return summary.failed > 0 ? kExitFailed : 0;
}

int Convert(const ConvertArgs& args) {
  ConvertSettings settings;
  // The palette is read once, before the first conversion, and every file of a batch shares it. A
  // palette that cannot be read is a failed file (status 1), not a bad command line.
  if (!args.palette.empty()) {
    Palette palette{};
    if (!ReadPaletteFile(PathArg(args.palette), palette)) return kExitFailed;
    // Assigned only when --palette was given; otherwise the setting stays as ConvertSettings
    // initialises it.
    settings.palette = palette;
  }
  settings.approximate = args.approximate;
  settings.force = args.force;
  settings.update = args.update;
  settings.savePalette = PathArg(args.savePalette);
  settings.edge = args.edge;
  // The parser has made sure that --edge comes with --save-palette, but it cannot judge the
  // suffix. This asks which layout the path would get with --edge on: a .gpl name still means
  // GIMP, so the two options contradict each other.
  if (args.edge && SavePaletteKind(settings.savePalette, true) != PaletteKind::kEdge) {
    return UsageError("convert: --edge is for .pal files; " + args.savePalette +
                      " is written in the layout its suffix names");
  }
  settings.strict = args.strict;
  settings.indexed = args.indexed;
  // Fills settings.background when it succeeds; the text is checked here because the parser
  // accepts any string.
  if (!ParseBackground(args.transparent, settings.background)) {
    return UsageError("convert: --transparent must be auto, none or a colour #RRGGBB");
  }
  if (!args.maxMemory.empty()) {
    const std::uint64_t limit = ParseByteCount(args.maxMemory);
    // 0 is the parser's answer for bad text, so an explicit "0" is turned down in the same way and
    // never becomes a limit.
    if (limit == 0) {
      return UsageError("--max-memory: " + args.maxMemory +
                        " is not a size (e.g. 512M, 2G, or bytes)");
    }
    // Not part of `settings`, so it has to be in place before the conversion below starts.
    SetMemoryLimit(limit);
  }
  const int status =
      args.recursive.empty() ? ConvertOne(args, settings) : ConvertTree(args, settings);
  // A stop outranks whatever the conversion returned. ConvertOne reports 0 or 1 without looking at
  // the signal, so an interrupted single file gets its 130 or 143 here.
  return StopRequested() ? StopExitCode() : status;
}

// Shared by RenderOne and RenderTree. `all` is not carried over: RenderOne only checks it against
// the kind of OUT. In a tree `act` is empty, because --act and --recursive exclude each other.
RenderSettings SettingsOf(const RenderArgs& args) {
  RenderSettings settings;
  settings.act = PathArg(args.act);
  settings.action = args.action;
  settings.scale = args.scale;
  settings.force = args.force;
  return settings;
}

int RenderOne(const RenderArgs& args) {
  if (args.sprite.empty()) return UsageError("render: SPRITE is required (or --recursive DIR)");
  const fs::path sprite = PathArg(args.sprite);
  if (KindOf(sprite) != InputKind::kSpr) return UsageError("render: SPRITE must be an .spr file");
  // Required here and not in the parser, because --recursive can do without it and then writes
  // beside the sprites.
  if (args.out.empty()) return UsageError("render: --out is required");
  const fs::path out = PathArg(args.out);
  // The form of OUT alone selects GIF, PNG run or folder; no separate option names the format.
  const std::optional<RenderOutput> kind = RenderOutputOf(out);
  if (!kind) {
    return UsageError(
        "render: OUT must be a .gif file, a PNG run's first file (_000.png) or a folder");
  }
  // A .gif file or a PNG run is a single output, so --all with "attack.gif" is turned away before
  // anything is drawn.
  if (args.all && *kind != RenderOutput::kFolder) {
    return UsageError("render: --all writes one file per action and needs a folder as OUT");
  }
  const ConvertResult result = RenderFile(sprite, *kind, out, SettingsOf(args));
  switch (result.outcome) {
    case Outcome::kConverted:
      if (!args.quiet) {
        std::printf("rendered %s -> %s (%d frames)\n", Display(sprite).c_str(),
                    Display(out).c_str(), static_cast<int>(result.frames));
      }
      return 0;
    case Outcome::kSkipped:
      std::fprintf(stderr, "%s: not rendered, %s exists (--force overwrites)\n",
                   Display(sprite).c_str(), result.reason.c_str());
      return kExitFailed;
    // Run returns this result as it is, without the final check that Convert makes, so the stop
    // has to become 130 or 143 here.
    case Outcome::kStopped:
      return StopExitCode();
    case Outcome::kFailed:
      break;
  }
  std::fprintf(stderr, "%s: %s\n", Display(sprite).c_str(), result.reason.c_str());
  return kExitFailed;
}

int RenderTree(const RenderArgs& args) {
  BatchOptions options;
  options.root = PathArg(args.recursive);
  options.outRoot = PathArg(args.out);
  options.from = InputKind::kSpr;
  options.threads = args.jobs;
  const RenderSettings settings = SettingsOf(args);
  // A sprite can yield many GIFs, but the batch works with one output path per input. The GIF of
  // the chosen action, or of action 0 when none was chosen, stands for them all.
  const std::uint32_t first = settings.action.value_or(0);
  options.outputIn = [first](const fs::path& folder, const fs::path& input) {
    return ActionGifIn(folder, input, first);
  };
  // The batch passes that one GIF path, but rendering in folder mode needs the folder, hence
  // parent_path(). The settings are captured by copy, so the job does not depend on the local
  // variable.
  options.job = [settings](const fs::path& input, const fs::path& output) {
    return RenderFile(input, RenderOutput::kFolder, output.parent_path(), settings);
  };
  ProgressReporter reporter(stdout, stderr, ChooseProgressMode(stderr, args.quiet));
  const BatchSummary summary = RunBatch(options, reporter);
  if (!args.quiet) {
    std::printf("rendered %d, skipped %d (exists), failed %d\n", summary.converted, summary.skipped,
                summary.failed);
  }
  // As in ConvertTree, a stop takes precedence over failures.
  if (StopRequested()) return StopExitCode();
  return summary.failed > 0 ? kExitFailed : 0;
}

void AddRenderOptions(CLI::App& render, RenderArgs& args) {
  // Options that others refer to are kept in a variable, since excludes() and needs() take the
  // option itself.
  auto* sprite = render.add_option("SPRITE", args.sprite, "An SPR file")->option_text(" ");
  auto* recursive = render
                        .add_option("-r,--recursive", args.recursive,
                                    "Render every sprite in the folder tree DIR, each action "
                                    "into its own GIF (a sprite without an action file beside "
                                    "it is reported as failed)")
                        ->option_text("DIR")
                        ->excludes(sprite);
  // One action file cannot serve a whole tree, so with --recursive each sprite relies on the file
  // beside it.
  render
      .add_option("--act", args.act,
                  "The action file (default: the .act beside the sprite, same name)")
      ->option_text("FILE")
      ->excludes(recursive);
  auto* action =
      render.add_option("--action", args.action, "Draw only action N (from 0)")->option_text("N");
  // Excluded with --action, as "every" and "only N" cannot both hold.
  render
      .add_flag("--all", args.all,
                "Every action that has frames, one GIF each (the default for a folder)")
      ->excludes(action);
  // The cost grows with the square: at 16 each pixel becomes 256. The range also keeps 0 and
  // negative factors from reaching the renderer.
  render.add_option("--scale", args.scale, "Draw every pixel K x K times (default 1)")
      ->option_text("K")
      ->check(CLI::Range(1, 16));
  render
      .add_option("--out", args.out,
                  "name.gif, a PNG run's first file (name_000.png), or a folder for name_a00.gif, "
                  "name_a01.gif, ... (with --recursive: mirror the tree under it; default: "
                  "beside the sprites)")
      ->option_text("OUT");
  // The range starts at 1, so the field's 0 can only mean that the option is absent.
  render
      .add_option("-j,--jobs", args.jobs,
                  "With --recursive: sprites rendered at once (default: one per core)")
      ->option_text("N")
      ->check(CLI::Range(1u, 4096u))
      ->needs(recursive);
  render.add_flag("--force", args.force, "Overwrite existing outputs");
  render.add_flag("-q,--quiet", args.quiet, "No progress and no summary; problems only");
  render.footer(
      "Frames show for the action file's interval (x 25 ms; 150 ms without one), and the GIF\n"
      "loops. A sprite with only 8-bit images keeps its palette, index 0 transparent.\n"
      "\n"
      "Examples:\n"
      "  tessel-cli render monster.spr --action 16 --out attack.gif\n"
      "  tessel-cli render monster.spr --scale 2 --out gifs/     gifs/monster_a00.gif, ...\n"
      "  tessel-cli render -r data/sprite --out gifs/\n"
      "\n"
      "Exit status as for convert: 0 when everything asked was done, 1 when a file failed,\n"
      "2 for a bad command line.");
}

void AddConvertOptions(CLI::App& convert, ConvertArgs& args) {
  auto* in = convert.add_option("IN", args.in, "An SPR file, or the first file of a run")
                 ->option_text(" ");
  // No rule against --recursive is needed here: positional arguments fill in order, so giving OUT
  // means that IN is there too, and IN already excludes it.
  convert
      .add_option("OUT", args.out,
                  "A run's first file (" + RunFirstFiles() +
                      ": the run's format) or an SPR file, or a folder to write it in (default: "
                      "beside IN; a sprite becomes a BMP run)")
      ->option_text(" ");
  auto* recursive = convert
                        .add_option("-r,--recursive", args.recursive,
                                    "Convert every sprite, or every run of any format, in the "
                                    "folder tree DIR")
                        ->option_text("DIR")
                        ->excludes(in);
  // One list feeds both the help text and the check, so a format added to the table shows up in
  // both. The check is exact: "PNG" is refused, "png" accepted.
  const std::vector<std::string> targets = TargetNames();
  auto* to = convert
                 .add_option("--to", args.to,
                             "With --recursive: what to convert into (sprites into runs of BMP or "
                             "PNG files, runs into sprites)")
                 ->option_text(Joined(targets, "|"))
                 ->check(CLI::IsMember(targets))
                 ->needs(recursive);
  // Together with the needs() on --to, this makes the two options come as a pair. ConvertTree can
  // therefore count on args.to being one of the target names.
  recursive->needs(to);
  // Stored in outDir, apart from the positional OUT: this one is the root of a mirrored tree, the
  // other the place for a single result.
  convert.add_option("--out", args.outDir, "With --recursive: mirror the tree under OUTDIR")
      ->option_text("OUTDIR")
      ->needs(recursive);
  convert
      .add_option("-j,--jobs", args.jobs,
                  "With --recursive: files converted at once (default: one per core)")
      ->option_text("N")
      ->check(CLI::Range(1u, 4096u))
      ->needs(recursive);
  auto* palette = convert
                      .add_option("--palette", args.palette,
                                  "Impose this palette file before writing (raw, EDGE, JASC-PAL, "
                                  "GIMP, Photoshop or RIFF, told by content)")
                      ->option_text("FILE");
  // Remapping needs a target palette, so the option is refused without one.
  convert
      .add_flag("--approximate", args.approximate,
                "Remap every 8-bit frame onto the --palette instead of imposing it")
      ->needs(palette);
  // Excluded with --recursive because one file cannot hold the palettes of many sprites.
  auto* savePalette = convert
                          .add_option("--save-palette", args.savePalette,
                                      "Also write the sprite's palette: .gpl GIMP, .act Photoshop, "
                                      "else raw (1024 bytes); never over an action file")
                          ->option_text("FILE")
                          ->excludes(recursive);
  // Only the presence of --save-palette is enforced here; whether its suffix allows the EDGE
  // layout is checked in Convert.
  convert
      .add_flag("--edge", args.edge,
                "Write --save-palette in the EDGE layout (778 bytes) instead of raw")
      ->needs(savePalette);
  convert.add_flag("--strict", args.strict,
                   "Fail a file, writing nothing, when a colour would be approximated");
  auto* indexed =
      convert.add_flag("--indexed", args.indexed,
                       "Convert true-colour frames onto the 8-bit frames' palette (or --palette)");
  convert
      .add_option("--transparent", args.transparent,
                  "With --indexed: the background pixels, which become index 0 (auto: alpha "
                  "below 128, else index 0's colour, else #FF00FF)")
      ->option_text("auto|none|COLOR")
      ->needs(indexed);
  // --update excludes this below: one overwrites regardless of age, the other only what is older
  // than its input.
  auto* force = convert.add_flag("--force", args.force, "Overwrite existing outputs");
  convert
      .add_flag("--update", args.update,
                "Convert again where the input is newer than its output (a run: its newest file)")
      ->excludes(force);
  auto* quiet =
      convert.add_flag("-q,--quiet", args.quiet, "No progress and no summary; problems only");
  convert.add_flag("-v,--verbose", args.verbose, "Also list the outputs skipped as existing")
      ->excludes(quiet);
  // Has no needs(recursive), as the limit applies to a single file as well. Its text is checked in
  // Convert, so a bad size still ends with status 2.
  convert
      .add_option("--max-memory", args.maxMemory,
                  "Memory one file may take to decode, and a batch's workers together "
                  "(default 256M; a file may always take 16 times its size)")
      ->option_text("SIZE");
  convert.footer(
      "Examples:\n"
      "  tessel-cli convert walk.spr                    walk_000.bmp, walk_001.bmp, ...\n"
      "  tessel-cli convert walk.spr out/walk_000.png   out/walk_000.png, out/walk_001.png, ...\n"
      "  tessel-cli convert walk_000.png out/           out/walk.spr\n"
      "  tessel-cli convert -r data/sprite --to png --out png/\n"
      "  tessel-cli convert -r png/ --to spr --out sprite/   every *_000.bmp and *_000.png run\n"
      "\n"
      "Exit status: 0 when everything asked was done, 1 when a file failed (one \"PATH: reason\"\n"
      "line each on stderr), 2 for a bad command line, 130 (SIGINT) or 143 (SIGTERM) when "
      "stopped.\n"
      "In a --recursive batch an existing output is skipped and counted but is not a failure;\n"
      "--force overwrites, --update overwrites what is older than its input. A stopped batch\n"
      "finishes the files in flight; every run is then complete or has no _000 file, and a\n"
      "rerun converts the rest.");
}

int Run(int argc, char** argv) {
  CLI::App app{
      "Converts RAGNAROK SPR sprites to numbered BMP or PNG runs and back, and draws their "
      "actions.",
      "tessel-cli"};
  // The two literals are joined at compile time, so TESSEL_VERSION must be defined as a string
  // literal.
  app.set_version_flag("--version", "tessel-cli " TESSEL_VERSION);
  // Exactly one subcommand must be given. The dispatch below relies on it: once info and render
  // are ruled out, only convert can be left.
  app.require_subcommand(1);

  CLI::App* info =
      app.add_subcommand("info", "Show what SPR files hold, and the action files beside them");
  // Bound by reference like the argument structs, so these locals have to be declared before the
  // parse and outlive it.
  std::vector<std::string> infoFiles;
  bool json = false;
  info->add_option("FILE", infoFiles, "SPR files")->required();
  info->add_flag("--json", json, "Write one JSON array for scripts");

  CLI::App* convert = app.add_subcommand(
      "convert", "Convert an SPR file to a BMP or PNG run or back, or a whole folder tree");
  ConvertArgs args;
  AddConvertOptions(*convert, args);

  CLI::App* render = app.add_subcommand(
      "render", "Draw a sprite's actions from its action file into animated GIF files");
  RenderArgs renderArgs;
  AddRenderOptions(*render, renderArgs);

  try {
    // Fills the bound variables and throws on a bad command line. Rules between options, such as
    // needs() and excludes(), are enforced here, so the functions called below need not repeat
    // them.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version are "errors" with exit code 0; every other one is a usage error.
    return app.exit(e) == 0 ? 0 : kExitUsage;
  }
  if (info->parsed()) {
    std::vector<fs::path> files;
    for (const std::string& file : infoFiles)
      files.push_back(PathArg(file));
    return RunInfo(files, json, stdout, stderr);
  }
  if (render->parsed()) {
    return renderArgs.recursive.empty() ? RenderOne(renderArgs) : RenderTree(renderArgs);
  }
  // Reached for convert only. An empty `recursive` then tells a single file from a tree, as it
  // does for render.
  return Convert(args);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Frames and files of a megabyte or more come from the system and go back to it when freed.
  // By default glibc raises that threshold after the first such free, and the workers' arenas
  // then keep every large buffer they ever had, so the batch's memory would only ever grow.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  // Installed before the arguments are even read, so a stop request is recorded from the start and
  // work begun later can ask StopRequested().
  tessel::cli::InstallStopHandlers();
  try {
    UseUtf8Console();
    // The arguments as UTF-8 whatever the system's code page, so that every name reaches us.
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    // These point into the strings of `arguments` and own nothing, so that vector must stay
    // unchanged until Run returns.
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
      pointers.push_back(argument.data());
    // By convention argv ends with a null pointer that argc does not count, which is why the count
    // below comes from `arguments` and not from `pointers`.
    pointers.push_back(nullptr);
    return Run(static_cast<int>(arguments.size()), pointers.data());
  } catch (const std::exception& e) {
    // The last resort for what the code below main throws, running out of memory for instance: one
    // line and status 1 instead of an abrupt termination.
    std::fprintf(stderr, "tessel-cli: %s\n", e.what());
    return kExitFailed;
  }
}
