// The narrow interface through which the editing commands reach the main window. The Qt window
// implements it; tests implement it with a substitute that scripts the file requests and records
// every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/status_text.h"
#include "formats/true_colour.h"

namespace tessel {

enum class FileRequestKind { kOpen, kSave };

// The answers to "変更を保存しますか?": 保存 / 保存しない / キャンセル.
enum class SaveChangesAnswer { kSave, kDiscard, kCancel };

// Flags of a file request, with the values the original dialogs used.
inline constexpr std::uint32_t kOpenFlags = 6144;  // path and file must exist
inline constexpr std::uint32_t kSaveFlags = 6146;  // the same, and ask before replacing a file

struct FileRequest {
  FileRequestKind kind = FileRequestKind::kOpen;
  std::u16string defaultExtension;  // without the dot: "spr", "bmp", "pal"
  std::u16string filter;            // "SPRファイル (*.spr)|*.spr||"
  std::u16string initialName;       // empty: none; never holds a folder
  std::uint32_t flags = kOpenFlags;
  // Filters offered after `filter`, each a text of its own in the same form (a PNG filter after
  // the BMP one, then one for every image format).
  std::vector<std::u16string> moreFilters;

  friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

// A chosen file and the filter it was chosen under: 0 for the request's `filter`, k for
// moreFilters[k - 1].
struct FileChoice {
  std::u16string path;
  std::size_t filter = 0;
};

// The question when a true-colour (24- or 32-bit) file is to join a sprite's 8-bit frames.
struct TrueColourQuestion {
  int fileBits = 24;     // 32 for a file with alpha
  bool mayKeep = false;  // appending: the file may also stay a 32-bit image
};

enum class TrueColourChoice {
  kConvert,  // onto the sprite's palette, nearest colours, `background` becoming index 0
  kKeep,     // appended as a 32-bit image (offered only when mayKeep)
  kCancel,
};

struct TrueColourAnswer {
  TrueColourChoice choice = TrueColourChoice::kCancel;
  Background background;  // kConvert: auto, none or a colour
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Runs a modal file request; the chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::u16string> RequestFile(const FileRequest& request) = 0;
  // The same, telling also which filter was chosen; a window that cannot tell says the first.
  virtual std::optional<FileChoice> ChooseFile(const FileRequest& request) {
    std::optional<std::u16string> path = RequestFile(request);
    if (!path) return std::nullopt;
    return FileChoice{std::move(*path), 0};
  }
  // Asks whether to save the unsaved changes before they would be lost.
  virtual SaveChangesAnswer AskToSaveChanges() = 0;
  // Marks the caption while the document differs from its saved state.
  virtual void SetModified(bool modified) = 0;
  // Asks what to do with a true-colour file joining 8-bit frames: convert it (with which
  // background), keep it as a 32-bit image (appending only), or cancel.
  virtual TrueColourAnswer AskTrueColour(const TrueColourQuestion& question) = 0;
  // Replaces the whole text of the status line.
  virtual void SetStatusText(std::u16string_view text) = 0;
  // The same with a text made of pieces, which a window may translate one by one.
  virtual void SetStatusPieces(const StatusPieces& pieces) { SetStatusText(JoinedText(pieces)); }
  // After a frame command moved images the action file uses (`warning` says which): whether to
  // shift its image numbers to match ("合わせる") or leave them ("そのまま").
  virtual bool AskToFixActionFile(const StatusPieces& warning) = 0;
  // Position and upper end of the frame scroll bar's range; both are -1 while no frame is shown.
  virtual int FrameScrollPos() const = 0;
  virtual int FrameScrollMax() const = 0;
  // The main window's two display operations (see CMainDlg).
  virtual void SetFrameCount(int count, int index) = 0;
  virtual void ShowFrame(int index) = 0;
};

}  // namespace tessel
