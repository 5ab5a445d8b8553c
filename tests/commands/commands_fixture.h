// The fixture every command test starts from: an empty frame list, a temporary folder for real
// files, the window substitute, and the commands wired to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "commands/main_commands.h"
#include "fake_window.h"
#include "frames/sprite_frame.h"
#include "support/test_support.h"

namespace tessel::test {

// The texts the user reads, written out here rather than taken from the program's own table.
namespace said {
inline constexpr std::u16string_view kLoaded = u"読込完了";
inline constexpr std::u16string_view kNoImages =
    u"注意:このファイルはイメージを1つも持っていません";
inline constexpr std::u16string_view kLoadColours =
    u"読込失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kLoadFirst =
    u"読込失敗:連番の最初のファイルを指定してください";
inline constexpr std::u16string_view kLoadFormat =
    u"読込失敗:ファイルの有無、形式を確認してください";
inline constexpr std::u16string_view kSaved = u"保存完了";
inline constexpr std::u16string_view kSaveFailed =
    u"保存失敗:ファイルの属性、空き領域を確認してください";
inline constexpr std::u16string_view kSaveFirst =
    u"保存失敗:連番の最初のファイルを指定してください";
inline constexpr std::u16string_view kReplaced = u"置換完了";
inline constexpr std::u16string_view kReplaceFailed =
    u"置換失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kInserted = u"挿入完了";
inline constexpr std::u16string_view kInsertFailed =
    u"挿入失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kAppended = u"追加完了";
inline constexpr std::u16string_view kAppendFailed =
    u"追加失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kDeleted = u"削除完了";
// Details after a command's text.
inline constexpr std::u16string_view kTrueColourRefused24 =
    u" (24ビットのファイルです。このスプライトのフレームは8ビットです:"
    u"変換するか、近似化をオンにしてください)";

inline constexpr std::u16string_view kSprFilter = u"SPRファイル (*.spr)|*.spr||";
inline constexpr std::u16string_view kBmpFilter = u"BMPファイル (*.bmp)|*.bmp||";
inline constexpr std::u16string_view kPalFilter = u"PALファイル (*.pal)|*.pal||";
inline constexpr std::u16string_view kEdgeFilter = u"EDGE PALファイル (*.pal)|*.pal||";
inline constexpr std::u16string_view kRawFilter = u"RAGNAROK PALファイル (*.pal)|*.pal||";
}  // namespace said

inline FileRequest Open(std::u16string_view extension, std::u16string_view filter,
                        std::u16string_view name = {}, std::vector<std::u16string> more = {}) {
  return {FileRequestKind::kOpen,
          std::u16string(extension),
          std::u16string(filter),
          std::u16string(name),
          6144,
          std::move(more)};
}
inline FileRequest Save(std::u16string_view extension, std::u16string_view filter,
                        std::u16string_view name = {}, std::vector<std::u16string> more = {}) {
  return {FileRequestKind::kSave,
          std::u16string(extension),
          std::u16string(filter),
          std::u16string(name),
          6146,
          std::move(more)};
}

// Frame and run files: the BMP filter, then PNG and every image format.
inline std::vector<std::u16string> ImageFilters() {
  return {u"PNGファイル (*.png)|*.png||", u"画像ファイル (*.bmp;*.png)|*.bmp;*.png||"};
}
inline FileRequest OpenImage(std::u16string_view name = {},
                             std::u16string_view extension = u"bmp") {
  return Open(extension, said::kBmpFilter, name, ImageFilters());
}
// Palette files to read: the PAL filter, then every layout.
inline FileRequest OpenPalette(std::u16string_view name = {}) {
  return Open(u"pal", said::kPalFilter, name,
              {u"パレットファイル (*.pal;*.gpl;*.act)|*.pal;*.gpl;*.act||",
               u"JASC-PALファイル (*.pal)|*.pal||", u"GIMPパレット (*.gpl)|*.gpl||",
               u"Photoshopカラーテーブル (*.act)|*.act||", u"RIFFパレット (*.pal)|*.pal||"});
}
inline FileRequest SaveImage(std::u16string_view name = {},
                             std::u16string_view extension = u"bmp") {
  return Save(extension, said::kBmpFilter, name, ImageFilters());
}

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() { window.commands = &commands; }

  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = dir / name;
    WriteBytes(path, bytes);
    return path;
  }

  // Loads an SPR file of `count` 8-bit frames (frame i filled with index i + 1) through Load SPR,
  // shows frame `current` and forgets what the window was told.
  void LoadSprFrames(int count, const std::string& name = "walk.spr", int current = 0) {
    window.Answer(Write(name, SprFile(count, 0, palette)));
    commands.OnLoadSpr();
    ASSERT_EQ(static_cast<int>(frames.size()), count);
    if (current != 0) window.SetFrameCount(count, current);
    window.Forget();
  }

  // Frames held while the base name is still empty: BMP files appended one by one.
  void AppendFrames(int count) {
    for (int i = 0; i < count; ++i) {
      window.Answer(Write("a" + std::to_string(i) + ".bmp",
                          Bmp8File(2, 2, static_cast<std::uint8_t>(i + 1), palette)));
      commands.OnAppendFrame();
    }
    ASSERT_EQ(static_cast<int>(frames.size()), count);
    window.Forget();
  }

  // The index that fills frame i, or -1 for a frame whose first pixel says otherwise.
  static int FillOf(const SpriteFrame& frame) {
    return frame.pixels.empty() ? -1 : frame.pixels[0];
  }
  std::vector<int> Fills() const {
    std::vector<int> fills;
    for (const SpriteFrame& frame : frames)
      fills.push_back(FillOf(frame));
    return fills;
  }

  TempDir dir;
  FakeWindow window;
  CMainCommands commands{window};
  FrameSequence& frames = commands.m_document.frames;  // the document's frames
  Palette palette = DistinctPalette();
};

}  // namespace tessel::test
