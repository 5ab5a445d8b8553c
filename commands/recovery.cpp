/*
 * Writes a document's frames to a spare SPR file and keeps a text list in the data folder of where
 * such files lie. Writing tries the place beside the document first, then an unused name in the
 * data folder, and lists the copy only once its file is written. Each change to the list reads it
 * whole, edits it in memory and replaces the file atomically.
 */
#include "commands/recovery.h"

#include <string_view>
#include <system_error>

#include "commands/native_path.h"
#include "formats/file_io.h"
#include "formats/names.h"
#include "formats/spr.h"

namespace tessel {
namespace {

constexpr std::u16string_view kRecoverySuffix = u".spr.recovery";
constexpr const char* kListName = "recovery.list";

// The list: one copy a line, its path and the document's location separated by a tab, UTF-8.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path FromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::vector<RecoveryCopy> ReadList(const std::filesystem::path& dataFolder) {
  std::vector<RecoveryCopy> copies;
  std::vector<std::uint8_t> bytes;
  // A list that cannot be read, as before the first copy is written, counts as empty.
  if (!ReadWholeFile(dataFolder / kListName, bytes)) return copies;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline; start then passes the end of the text and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.find('\t');
    // A line needs a tab with a path before it. Nothing after the tab is valid: it is a document
    // with no location.
    if (tab == 0 || tab == std::string_view::npos) continue;
    try {
      copies.push_back({FromUtf8(line.substr(0, tab)), FromUtf8(line.substr(tab + 1)).u16string()});
    } catch (const std::system_error&) {
      // a line that is not UTF-8: not ours
    }
  }
  return copies;
}

Status WriteList(const std::filesystem::path& dataFolder, const std::vector<RecoveryCopy>& copies) {
  std::string text;
  for (const RecoveryCopy& c : copies) {
    // A location with no native path is stored as empty, so the copy itself stays listed.
    const auto location = NativePath(c.location);
    text += Utf8(c.copy) + '\t' + (location ? Utf8(*location) : std::string()) + '\n';
  }
  return WriteFileAtomically(
      dataFolder / kListName,
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A name in the data folder that no listed copy uses yet.
std::filesystem::path UnnamedCopyPath(const std::filesystem::path& dataFolder) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    std::filesystem::path path =
        dataFolder / ("unnamed-" + std::to_string(n) + std::string(".spr.recovery"));
    // Tests the disk, not the list: with unnamed-1 present, unnamed-2 is tried next.
    if (!std::filesystem::exists(path, ec)) return path;
  }
}

}  // namespace

std::filesystem::path RecoveryPathBeside(std::u16string_view location) {
  if (location.empty()) return {};
  const auto path = NativePath(location);
  if (!path) return {};
  std::u16string name = path->filename().u16string();
  for (std::u16string_view suffix :
       {std::u16string_view(u"_000.bmp"), std::u16string_view(u".spr")}) {
    // Only one suffix is cut: "hero_000.bmp" loses 8 characters and leaves "hero". A name with
    // neither suffix is kept whole before the recovery suffix is added.
    if (HasSuffixIgnoringAsciiCase(std::u16string_view(name), suffix)) {
      name.resize(name.size() - suffix.size());
      break;
    }
  }
  return path->parent_path() / (name + std::u16string(kRecoverySuffix));
}

Status WriteRecoveryCopy(const Document& document, const std::filesystem::path& dataFolder,
                         RecoveryCopy* written) {
  if (document.frames.empty()) return Status::Fail(FormatError::kNoFrames);
  std::error_code ec;
  std::filesystem::create_directories(dataFolder, ec);
  RecoveryCopy copy{RecoveryPathBeside(document.location), document.location};
  // Starts as a failure so that an empty path beside the document, which skips the first save,
  // still reaches the fallback below.
  Status s = Status::Fail(FormatError::kCreateFailed);
  if (!copy.copy.empty()) SaveSpr(document.frames, copy.copy, &s);
  if (!s) {
    // The document's folder is gone or cannot be written to.
    copy.copy = UnnamedCopyPath(dataFolder);
    if (!SaveSpr(document.frames, copy.copy, &s)) return s;
  }
  std::vector<RecoveryCopy> copies = ReadList(dataFolder);
  // Saving over the same path replaces its entry; the new one goes to the end, which keeps the
  // list oldest first.
  std::erase_if(copies, [&](const RecoveryCopy& c) { return c.copy == copy.copy; });
  copies.push_back(copy);
  if (Status listed = WriteList(dataFolder, copies); !listed) return listed;
  if (written != nullptr) *written = copy;
  return Status::Ok();
}

std::vector<RecoveryCopy> ListRecoveryCopies(const std::filesystem::path& dataFolder) {
  std::vector<RecoveryCopy> copies = ReadList(dataFolder);
  std::error_code ec;
  // Filters only the result; the list file keeps entries whose copies are gone. The error code
  // overload makes a failed check count as missing instead of throwing.
  std::erase_if(
      copies, [&](const RecoveryCopy& c) { return !std::filesystem::is_regular_file(c.copy, ec); });
  return copies;
}

void ForgetRecoveryCopy(const std::filesystem::path& dataFolder, const std::filesystem::path& copy,
                        bool removeFile) {
  std::vector<RecoveryCopy> copies = ReadList(dataFolder);
  // Matches the path exactly as listed, and the entry goes before the file does.
  std::erase_if(copies, [&](const RecoveryCopy& c) { return c.copy == copy; });
  WriteList(dataFolder, copies);
  if (removeFile) {
    std::error_code ec;
    std::filesystem::remove(copy, ec);
  }
}

}  // namespace tessel
