#include "cli/info.h"

#include <string>

#include "cli/json.h"
#include "cli/paths.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/spr.h"

namespace tessel::cli {
namespace {

Status ReadInfo(const std::filesystem::path& file, SprInfo& info) {
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(file, bytes);
  if (!status.ok()) return status;
  FrameSequence frames;
  return DecodeSpr(bytes, frames, &info);
}

// The version as the format's readers name it: the byte at offset 3 is the major number.
std::string VersionText(const SprInfo& info) {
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

std::string JsonObject(const std::filesystem::path& file, const SprInfo& info) {
  std::string s = "{\"file\": " + JsonString(Utf8(file));
  s += ", \"version\": " + JsonString(VersionText(info));
  s += ", \"versionBytes\": [" + std::to_string(info.versionBytes[0]) + ", " +
       std::to_string(info.versionBytes[1]) + "]";
  s += ", \"indexedImages\": " + std::to_string(info.indexedCount);
  s += ", \"rgbaImages\": " + std::to_string(info.rgbaCount);
  s += ", \"palette\": ";
  s += info.hasPalette ? "true" : "false";
  s += ", \"images\": [";
  for (std::size_t i = 0; i < info.images.size(); ++i) {
    const SprImageInfo& image = info.images[i];
    if (i > 0) s += ", ";
    s += "{\"width\": " + std::to_string(image.width) +
         ", \"height\": " + std::to_string(image.height) +
         ", \"depth\": " + std::to_string(image.depth) + "}";
  }
  return s + "]}";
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
    if (json) {
      std::fputs(i == 0 ? "\n  " : ",\n  ", out);
      const std::string object = status.ok()
                                     ? JsonObject(files[i], info)
                                     : "{\"file\": " + JsonString(Utf8(files[i])) +
                                           ", \"error\": " + JsonString(Describe(status)) + "}";
      std::fputs(object.c_str(), out);
    } else if (status.ok()) {
      PrintText(out, files[i], info);
    }
  }
  if (json) std::fputs(files.empty() ? "]\n" : "\n]\n", out);
  return exitCode;
}

}  // namespace tessel::cli
