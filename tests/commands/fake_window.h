// A window substitute for the command tests: it answers file requests from a script, records
// every request, status text and display call in order, and keeps the frame scroll bar's range
// and position the way the main window does.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/main_commands.h"
#include "commands/window_port.h"
#include "frames/sprite_frame.h"

namespace tessel::test {

std::string Utf8(std::u16string_view text);

// One thing the commands told the window, in the order they told it.
struct Call {
  enum Kind {
    kStatus,
    kSetFrameCount,
    kShowFrame,
    kQuestion,
    kTrueColourQuestion,
    kFixQuestion
  } kind = kStatus;
  // kStatus: the whole line in the program's own language; kFixQuestion: the warning it was
  // asked with
  std::u16string text;
  int count = 0;  // kSetFrameCount
  int index = 0;  // kSetFrameCount, kShowFrame

  static Call Status(std::u16string_view text) { return {kStatus, std::u16string(text), 0, 0}; }
  static Call Count(int count, int index) { return {kSetFrameCount, {}, count, index}; }
  static Call Show(int index) { return {kShowFrame, {}, 0, index}; }
  // The question whether to save unsaved changes.
  static Call Question() { return {kQuestion, {}, 0, 0}; }
  // The question about a true-colour file: its depth, and whether keeping it was offered.
  static Call TrueColour(int fileBits, bool mayKeep) {
    return {kTrueColourQuestion, {}, fileBits, mayKeep ? 1 : 0};
  }
  // The question whether to fix the action file's image numbers, after `warning`.
  static Call FixQuestion(std::u16string_view warning) {
    return {kFixQuestion, std::u16string(warning), 0, 0};
  }

  friend bool operator==(const Call&, const Call&) = default;
};
void PrintTo(const Call& call, std::ostream* os);

class FakeWindow : public WindowPort {
 public:
  // The commands object whose m_current a shown frame sets, as the real window's ShowFrame does.
  CMainCommands* commands = nullptr;

  std::deque<std::optional<std::u16string>> answers;  // one per expected file request
  std::deque<SaveChangesAnswer> saveAnswers;          // one per expected save question
  std::deque<TrueColourAnswer> trueColourAnswers;     // one per expected true-colour question
  std::deque<bool> fixAnswers;                        // one per expected fix question
  // The filter each file request is answered under, in order; 0 (the first) when exhausted.
  std::deque<std::size_t> chosenFilters;
  // Every status line as its pieces, in order (a plain text as one piece).
  std::vector<StatusPieces> statusLines;
  std::vector<FileRequest> requests;
  std::vector<Call> calls;
  int scrollPos = -1;
  int scrollMax = -1;
  bool modified = false;  // what the caption shows

  void Answer(const std::filesystem::path& path) { answers.emplace_back(path.u16string()); }
  void Answer(std::u16string path) { answers.emplace_back(std::move(path)); }
  void Cancel() { answers.emplace_back(std::nullopt); }
  void Forget() {
    requests.clear();
    calls.clear();
    statusLines.clear();
  }

  std::optional<std::u16string> RequestFile(const FileRequest& request) override;
  std::optional<FileChoice> ChooseFile(const FileRequest& request) override;
  SaveChangesAnswer AskToSaveChanges() override;
  TrueColourAnswer AskTrueColour(const TrueColourQuestion& question) override;
  bool AskToFixActionFile(const StatusPieces& warning) override;
  void SetModified(bool value) override { modified = value; }
  void SetStatusText(std::u16string_view text) override;
  void SetStatusPieces(const StatusPieces& pieces) override;
  int FrameScrollPos() const override { return scrollPos; }
  int FrameScrollMax() const override { return scrollMax; }
  void SetFrameCount(int count, int index) override;
  void ShowFrame(int index) override;

 private:
  void MakeCurrent(int index);

  // The plain status texts, for the pieces of statusLines to point into.
  std::deque<std::u16string> plainTexts_;
};

// Raw files for the commands to read, built byte by byte so the tests do not depend on the
// writers under test.
//
// An SPR file with `indexed` 8-bit images of 2 x 2 pixels, image i filled with index i + 1, then
// `rgb` 32-bit images of 1 x 1, and `palette` as its palette block. `signature` replaces "SP".
std::vector<std::uint8_t> SprFile(int indexed, int rgb, const Palette& palette,
                                  const char* signature = "SP");
// An 8-bit BMP file of width x height pixels filled with `index`, with `palette` as colour table.
std::vector<std::uint8_t> Bmp8File(int width, int height, std::uint8_t index,
                                   const Palette& palette);
// A 24-bit BMP file without a colour table.
std::vector<std::uint8_t> Bmp24File(int width, int height);
// A raw palette file: 256 x red, green, blue, fourth byte.
std::vector<std::uint8_t> RawPaletteFile(const Palette& palette);

}  // namespace tessel::test

namespace tessel {
void PrintTo(const FileRequest& request, std::ostream* os);
}  // namespace tessel
