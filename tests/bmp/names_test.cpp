#include <gtest/gtest.h>

#include "formats/names.h"

namespace tessel {
namespace {

TEST(SequenceFileName, ReplacesTheLastSevenCharacters) {
  struct Case {
    std::u16string first;
    int k;
    std::u16string name;
  };
  const Case cases[] = {
      {u"walk_000.bmp", 0, u"walk_000.bmp"},
      {u"walk_000.bmp", 1, u"walk_001.bmp"},
      {u"Walk_000.BMP", 0, u"Walk_000.BMP"},  // the chosen file itself
      {u"Walk_000.BMP", 1, u"Walk_001.bmp"},  // later files: extension in lower case
      {u"dir/Walk_000.Bmp", 999, u"dir/Walk_999.bmp"},
      {u"歩行モーション_000.bmp", 42, u"歩行モーション_042.bmp"},
      {u"ｗａｌｋ_000.bmp", 7, u"ｗａｌｋ_007.bmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SequenceFileName(std::filesystem::path(c.first), c.k).u16string(), c.name);
  }
  EXPECT_EQ(SequenceFileNameKeepingCase(std::filesystem::path(u"Walk_000.BMP"), 2).u16string(),
            u"Walk_002.BMP");
}

TEST(HasSuffixIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
  struct Case {
    std::u16string text;
    std::u16string suffix;
    bool result;
  };
  const Case cases[] = {
      {u"walk_000.bmp", u"_000.bmp", true},
      {u"WALK_000.BMP", u"_000.bmp", true},
      {u"a.Spr", u".spr", true},
      {u"a.bmp", u"_000.bmp", false},  // shorter than the suffix
      {u"a_001.bmp", u"_000.bmp", false},
      {u"a.ＢＭＰ", u".bmp", false},     // full-width letters are other characters
      {u"a.ｂｍｐ", u".ＢＭＰ", false},  // and are not folded among themselves
      {u"a.ｂｍｐ", u".ｂｍｐ", true},
      {u"a.pal", u"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasSuffixIgnoringAsciiCase(std::u16string_view(c.text), c.suffix), c.result);
  }
}

#if !defined(_WIN32)
// File names on Linux are bytes and need not be UTF-8; their suffixes are still read.
TEST(HasSuffixIgnoringAsciiCase, PathsWhoseNamesAreNotUtf8) {
  EXPECT_TRUE(HasSuffixIgnoringAsciiCase(std::filesystem::path("\xff_000.PNG"), u"_000.png"));
  EXPECT_TRUE(HasSuffixIgnoringAsciiCase(std::filesystem::path("d\xfe/\xff.spr"), u".spr"));
  EXPECT_FALSE(HasSuffixIgnoringAsciiCase(std::filesystem::path("a.\xff"), u".b"));
  EXPECT_FALSE(HasSuffixIgnoringAsciiCase(std::filesystem::path("\xff"), u".spr"));
}
#endif

}  // namespace
}  // namespace tessel
