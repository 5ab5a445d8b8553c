// tessel-cli: SPR sprites to and from numbered BMP runs, one file or whole folder trees.
//
// Exit codes: 0 when everything asked for was done, 1 when a file failed (each failure has its
// own "PATH: reason" line on stderr), 2 for a command line that cannot be run. In a recursive
// batch an output that already exists is a skip, not a failure: the file is reported and left
// alone, and a rerun over a half-converted tree converts only what is new.

#include <CLI/CLI.hpp>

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
#include "cli/paths.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/palette_file.h"

namespace {

namespace fs = std::filesystem;
using namespace tessel;
using namespace tessel::cli;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct ConvertArgs {
  std::string in;
  std::string out;
  std::string recursive;
  std::string to;
  std::string outDir;
  unsigned jobs = 0;
  std::string palette;
  bool approximate = false;
  std::string savePalette;
  bool edge = false;
  bool force = false;
  bool quiet = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s\nRun with --help for more information.\n", message.c_str());
  return kExitUsage;
}

bool ReadPaletteFile(const fs::path& path, Palette& palette) {
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(path, bytes);
  if (status.ok()) status = DecodePalette(bytes, palette);
  if (!status.ok()) {
    std::fprintf(stderr, "%s: %s\n", Display(path).c_str(), Describe(status).c_str());
  }
  return status.ok();
}

// Where a single conversion writes: OUT as given, inside OUT when it is a folder (an existing
// one, or any path ending in a separator), beside IN when there is no OUT.
std::optional<fs::path> SingleOutput(const fs::path& in, InputKind kind, const std::string& out) {
  if (out.empty()) return OutputIn(in.parent_path(), in, kind);
  const fs::path given = PathArg(out);
  std::error_code ec;
  if (given.filename().empty() || fs::is_directory(given, ec)) return OutputIn(given, in, kind);
  const bool fits =
      kind == InputKind::kSpr ? NameEndsWith(given, u"_000.bmp") : NameEndsWith(given, u".spr");
  if (!fits) return std::nullopt;
  return given;
}

int ConvertOne(const ConvertArgs& args, const ConvertSettings& settings) {
  if (args.in.empty()) return UsageError("convert: IN is required (or --recursive DIR --to ...)");
  const fs::path in = PathArg(args.in);
  const InputKind kind = KindOf(in);
  if (kind == InputKind::kUnknown) {
    return UsageError("convert: IN must be an SPR file (.spr) or a run's first file (_000.bmp)");
  }
  const std::optional<fs::path> out = SingleOutput(in, kind, args.out);
  if (!out) {
    return UsageError(kind == InputKind::kSpr
                          ? "convert: OUT must be a folder or a run's first file (_000.bmp)"
                          : "convert: OUT must be a folder or an SPR file (.spr)");
  }
  const ConvertResult result = ConvertFile(in, kind, *out, settings);
  switch (result.outcome) {
    case Outcome::kConverted:
      if (!args.quiet) {
        std::printf("converted %s -> %s (%d frames)\n", Display(in).c_str(), Display(*out).c_str(),
                    static_cast<int>(result.frames));
      }
      return 0;
    case Outcome::kSkipped:
      std::fprintf(stderr, "%s: not converted, %s exists (--force overwrites)\n",
                   Display(in).c_str(), result.reason.c_str());
      return kExitFailed;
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
  options.from = args.to == "bmp" ? InputKind::kSpr : InputKind::kBmpRun;
  options.threads = args.jobs;
  options.settings = settings;
  ProgressReporter reporter(stdout, stderr, ChooseProgressMode(stderr, args.quiet));
  const BatchSummary summary = RunBatch(options, reporter);
  if (!args.quiet) {
    std::printf("converted %d, skipped %d (exists), failed %d\n", summary.converted,
                summary.skipped, summary.failed);
  }
  return summary.failed > 0 ? kExitFailed : 0;
}

int Convert(const ConvertArgs& args) {
  ConvertSettings settings;
  if (!args.palette.empty()) {
    Palette palette{};
    if (!ReadPaletteFile(PathArg(args.palette), palette)) return kExitFailed;
    settings.palette = palette;
  }
  settings.approximate = args.approximate;
  settings.force = args.force;
  settings.savePalette = PathArg(args.savePalette);
  settings.edge = args.edge;
  return args.recursive.empty() ? ConvertOne(args, settings) : ConvertTree(args, settings);
}

void AddConvertOptions(CLI::App& convert, ConvertArgs& args) {
  auto* in = convert.add_option("IN", args.in, "An SPR file, or the first file of a BMP run")
                 ->option_text(" ");
  convert
      .add_option("OUT", args.out,
                  "A run's first file (..._000.bmp) or an SPR file, or a folder to write it in "
                  "(default: beside IN)")
      ->option_text(" ");
  auto* recursive = convert
                        .add_option("-r,--recursive", args.recursive,
                                    "Convert every sprite or run in the folder tree DIR")
                        ->option_text("DIR")
                        ->excludes(in);
  auto* to = convert.add_option("--to", args.to, "With --recursive: what to convert into")
                 ->option_text("bmp|spr")
                 ->check(CLI::IsMember({"bmp", "spr"}))
                 ->needs(recursive);
  recursive->needs(to);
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
                                  "Impose this palette file (raw or EDGE) before writing")
                      ->option_text("FILE");
  convert
      .add_flag("--approximate", args.approximate,
                "Remap every 8-bit frame onto the --palette instead of imposing it")
      ->needs(palette);
  auto* savePalette = convert
                          .add_option("--save-palette", args.savePalette,
                                      "Also write the sprite's palette (raw layout, 1024 bytes)")
                          ->option_text("FILE")
                          ->excludes(recursive);
  convert.add_flag("--edge", args.edge, "Write --save-palette in the EDGE layout (778 bytes)")
      ->needs(savePalette);
  convert.add_flag("--force", args.force, "Overwrite existing outputs");
  convert.add_flag("-q,--quiet", args.quiet, "No progress and no summary; problems only");
  convert.footer(
      "Examples:\n"
      "  tessel-cli convert walk.spr                 walk_000.bmp, walk_001.bmp, ...\n"
      "  tessel-cli convert walk_000.bmp out/        out/walk.spr\n"
      "  tessel-cli convert -r data/sprite --to bmp --out bmp/\n"
      "\n"
      "Exit status: 0 when everything asked was done, 1 when a file failed (one \"PATH: reason\"\n"
      "line each on stderr), 2 for a bad command line. In a --recursive batch an existing output\n"
      "is skipped and reported but is not a failure; --force overwrites.");
}

int Run(int argc, char** argv) {
  CLI::App app{"Converts RAGNAROK SPR sprites to numbered BMP runs and back.", "tessel-cli"};
  app.set_version_flag("--version", "tessel-cli " TESSEL_VERSION);
  app.require_subcommand(1);

  CLI::App* info = app.add_subcommand("info", "Show what SPR files hold");
  std::vector<std::string> infoFiles;
  bool json = false;
  info->add_option("FILE", infoFiles, "SPR files")->required();
  info->add_flag("--json", json, "Write one JSON array for scripts");

  CLI::App* convert = app.add_subcommand(
      "convert", "Convert an SPR file to a BMP run or back, or a whole folder tree");
  ConvertArgs args;
  AddConvertOptions(*convert, args);

  try {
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
  return Convert(args);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    UseUtf8Console();
    // The arguments as UTF-8 whatever the system's code page, so that every name reaches us.
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
      pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return Run(static_cast<int>(arguments.size()), pointers.data());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessel-cli: %s\n", e.what());
    return kExitFailed;
  }
}
