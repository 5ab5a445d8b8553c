// The narrow interface through which the editing commands reach the main window. The Qt window
// implements it; tests implement it with a substitute that scripts the file requests and records
// every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/status_text.h"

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

  friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Runs a modal file request; the chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::u16string> RequestFile(const FileRequest& request) = 0;
  // Asks whether to save the unsaved changes before they would be lost.
  virtual SaveChangesAnswer AskToSaveChanges() = 0;
  // Marks the caption while the document differs from its saved state.
  virtual void SetModified(bool modified) = 0;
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
