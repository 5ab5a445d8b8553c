/*
 * Reports on each SPR file in a list, as text or as one element of a JSON array. RunInfo takes the
 * files in order: it decodes the sprite, loads the action file beside it if there is one, then
 * prints both. The image counts from the decode are what the action file's image numbers are
 * checked against, so the sprite has to be read first. A failure in either file gives a line on
 * the error stream and exit code 1, and the loop goes on with the next file.
 */
#include "cli/info.h"

#include <nlohmann/json.hpp>

#include <string>

#include "cli/paths.h"
#include "formats/act.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/spr.h"

namespace tessel::cli {
namespace {

// The action file beside a sprite, as far as it could be read.
struct ActReport {
  // Decides how the rest is read: with no file the other fields keep their defaults, and `act` and
  // `use` have meaning only when `status` is ok.
  std::filesystem::path file;  // empty: there is none
  Status status;
  ActFile act;
  ActImageUse use;
};

ActReport ReadActBeside(const std::filesystem::path& sprite, const SprInfo& info) {
  ActReport report;
  report.file = ActionFileBeside(sprite);
  if (report.file.empty()) return report;
  report.status = LoadAct(report.file, report.act);
  if (report.status.ok()) {
    // The check needs a loaded action file, so after a failed load `use` stays at its default and
    // both printers stop before reading it.
    report.use = CheckActImages(report.act, info.indexedCount, info.rgbaCount);
  }
  return report;
}

// `highest` counts from 0 and is negative when no image is used. With 12 images, 11 gives "11 (the
// sprite has 12: present)" and 12 gives "missing".
std::string HighestText(std::int32_t highest, std::int32_t has) {
  if (highest < 0) return "none";
  return std::to_string(highest) + " (the sprite has " + std::to_string(has) +
         (highest < has ? ": present)" : ": missing)");
}

void PrintAct(std::FILE* out, const ActReport& report) {
  // A failed load prints nothing here because RunInfo has already put it on the error stream.
  if (report.file.empty() || !report.status.ok()) return;
  std::fprintf(out, "  action file %s: version %s, %zu actions\n",
               Display(report.file.filename()).c_str(), ActVersionText(report.act.version).c_str(),
               report.act.actions.size());
  std::string frames = "    frames per action:";
  for (const ActAction& action : report.act.actions)
    frames += " " + std::to_string(action.frames.size());
  std::fprintf(out, "%s\n", frames.c_str());
  std::fprintf(out, "    highest 8-bit image used: %s\n",
               HighestText(report.use.highestIndexed, report.use.indexedImages).c_str());
  std::fprintf(out, "    highest 32-bit image used: %s\n",
               HighestText(report.use.highestRgba, report.use.rgbaImages).c_str());
}

using Json = nlohmann::ordered_json;

Json ActJson(const ActReport& report) {
  // Becomes a JSON null, so "actionFile" is there for every decoded sprite, with or without an
  // action file.
  if (report.file.empty()) return nullptr;
  Json j = {{"file", Utf8(report.file)}};
  if (!report.status.ok()) {
    j["error"] = Describe(report.status);
    return j;
  }
  j["version"] = ActVersionText(report.act.version);
  j["actions"] = report.act.actions.size();
  Json frames = Json::array();
  for (const ActAction& action : report.act.actions)
    frames.push_back(action.frames.size());
  j["framesPerAction"] = std::move(frames);
  // The raw number goes out here, so a negative value stands for the "none" of the text form.
  j["highestIndexedImage"] = report.use.highestIndexed;
  j["highestRgbaImage"] = report.use.highestRgba;
  j["indexedImagesPresent"] = report.use.indexedPresent();
  j["rgbaImagesPresent"] = report.use.rgbaPresent();
  return j;
}

// Decodes the whole sprite and drops the frames, keeping only `info`. An error in the image data
// therefore fails the file even though just its headers are printed. Use `info` only when the
// returned status is ok.
Status ReadInfo(const std::filesystem::path& file, SprInfo& info) {
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(file, bytes);
  if (!status.ok()) return status;
  FrameSequence frames;
  return DecodeSpr(bytes, frames, &info);
}

// The version as the format's readers name it: the byte at offset 3 is the major number.
std::string VersionText(const SprInfo& info) {
  // Bytes 01 02 read as "2.1"; the byte pair printed beside it keeps the stored order.
  return std::to_string(info.versionBytes[1]) + "." + std::to_string(info.versionBytes[0]);
}

void PrintText(std::FILE* out, const std::filesystem::path& file, const SprInfo& info) {
  std::fprintf(out, "%s: version %s (bytes %02X %02X), %u 8-bit and %u 32-bit images, %s\n",
               Display(file).c_str(), VersionText(info).c_str(), info.versionBytes[0],
               info.versionBytes[1], static_cast<unsigned>(info.indexedCount),
               static_cast<unsigned>(info.rgbaCount),
               info.hasPalette ? "palette present" : "no palette");
  for (std::size_t i = 0; i < info.images.size(); ++i) {
    const SprImageInfo& image = info.images[i];
    std::fprintf(out, "  image %zu: %u x %u, %u-bit\n", i, static_cast<unsigned>(image.width),
                 static_cast<unsigned>(image.height), static_cast<unsigned>(image.depth));
  }
}

Json JsonObject(const std::filesystem::path& file, const SprInfo& info, const ActReport& act) {
  // The library turns a braced list of pairs that start with a string into an object, while the
  // two numbers of "versionBytes" become an array.
  Json j = {{"file", Utf8(file)},
            {"version", VersionText(info)},
            {"versionBytes", {info.versionBytes[0], info.versionBytes[1]}},
            {"indexedImages", info.indexedCount},
            {"rgbaImages", info.rgbaCount},
            {"palette", info.hasPalette}};
  Json images = Json::array();
  for (const SprImageInfo& image : info.images)
    images.push_back({{"width", image.width}, {"height", image.height}, {"depth", image.depth}});
  j["images"] = std::move(images);
  j["actionFile"] = ActJson(act);
  return j;
}

// One line per file. File names on Linux can be any bytes: those that are not UTF-8 become
// U+FFFD, so the output is always valid JSON.
std::string OneLine(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

int RunInfo(const std::vector<std::filesystem::path>& files, bool json, std::FILE* out,
            std::FILE* err) {
  int exitCode = 0;
  if (json) std::fputs("[", out);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SprInfo info;
    const Status status = ReadInfo(files[i], info);
    if (!status.ok()) {
      std::fprintf(err, "%s: %s\n", Display(files[i]).c_str(), Describe(status).c_str());
      exitCode = 1;
    }
    // After a failed sprite the report stays empty, which relies on a default Status being ok:
    // otherwise the next check would report an action file that was never looked for.
    const ActReport act = status.ok() ? ReadActBeside(files[i], info) : ActReport{};
    if (!act.status.ok()) {
      std::fprintf(err, "%s: %s\n", Display(act.file).c_str(), Describe(act.status).c_str());
      exitCode = 1;
    }
    if (json) {
      // The separator goes before each element, so no comma follows the last one. Failed files are
      // elements too, which keeps the array in step with `files`.
      std::fputs(i == 0 ? "\n  " : ",\n  ", out);
      const Json object = status.ok() ? JsonObject(files[i], info, act)
                                      : Json{{"file", Utf8(files[i])}, {"error", Describe(status)}};
      std::fputs(OneLine(object).c_str(), out);
    } else if (status.ok()) {
      PrintText(out, files[i], info);
      PrintAct(out, act);
    }
  }
  // An empty list gives "[]" on one line.
  if (json) std::fputs(files.empty() ? "]\n" : "\n]\n", out);
  return exitCode;
}

}  // namespace tessel::cli
