// The command line itself (usage errors, help) and `info`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_value.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(CliUsage, BadCommandLinesExitWithTwoAndTouchNothing) {
  TempDir dir;
  WriteSprite(dir / "a.spr", MakeSprite(1, 1, 0));
  const std::string spr = Arg(dir / "a.spr");
  const std::string tree = Arg(dir.path());
  struct Case {
    std::string what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no command", {}},
      {"unknown command", {"frobnicate"}},
      {"info without files", {"info"}},
      {"convert without IN", {"convert"}},
      {"IN neither a sprite nor a run", {"convert", Arg(dir / "a.png")}},
      {"a run's OUT for a sprite", {"convert", spr, Arg(dir / "b.png")}},
      {"a sprite's OUT for a run", {"convert", Arg(dir / "a_000.bmp"), Arg(dir / "a_000.bmp")}},
      {"unknown option", {"convert", spr, "--frobnicate"}},
      {"--recursive without --to", {"convert", "-r", tree}},
      {"--to of an unknown kind", {"convert", "-r", tree, "--to", "gif"}},
      {"--to without --recursive", {"convert", spr, "--to", "bmp"}},
      {"--out without --recursive", {"convert", spr, "--out", tree}},
      {"IN and --recursive", {"convert", spr, "-r", tree, "--to", "bmp"}},
      {"-j 0", {"convert", "-r", tree, "--to", "bmp", "-j", "0"}},
      {"-j not a number", {"convert", "-r", tree, "--to", "bmp", "-j", "many"}},
      {"--approximate without --palette", {"convert", spr, "--approximate"}},
      {"--edge without --save-palette", {"convert", spr, "--edge"}},
      {"--save-palette in a batch",
       {"convert", "-r", tree, "--to", "bmp", "--save-palette", Arg(dir / "p.pal")}},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.out << r.err;
    EXPECT_THAT(r.err, Not(IsEmpty())) << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << c.what << ": something was written";
  }
}

TEST(CliUsage, HelpExitsWithZero) {
  const CliResult top = RunCli({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  EXPECT_THAT(top.out, HasSubstr("convert"));
  EXPECT_THAT(top.out, HasSubstr("info"));
  const CliResult convert = RunCli({"convert", "--help"});
  EXPECT_EQ(convert.exitCode, 0);
  EXPECT_THAT(convert.out, HasSubstr("--recursive"));
  EXPECT_THAT(convert.out, HasSubstr("--save-palette"));
}

TEST(CliInfo, JsonDescribesEveryFileAndNamesTheOnesThatFail) {
  TempDir dir;
#ifdef _WIN32
  // Windows names hold no quotes, backslashes or tabs.
  const std::string awkward = "歩き 걷기 'b'.spr";
#else
  // Japanese, a quote, a backslash and a tab: all must come back from the JSON exactly.
  const std::string awkward = "歩き \"b\\c\"\t.spr";
#endif
  const fs::path awkwardPath = dir.path() / fs::path(std::u8string(awkward.begin(), awkward.end()));
  WriteSprite(awkwardPath, MakeSprite(6, 2, 1));
  // Version 2.0: one plain 8-bit image of 2 x 1, and a palette.
  std::vector<std::uint8_t> plain = {'S', 'P', 0, 2, 1, 0, 0, 0, 2, 0, 1, 0, 7, 9};
  plain.resize(plain.size() + 1024);
  WriteBytes(dir / "plain.spr", plain);
  // No images and no room for a palette.
  WriteBytes(dir / "empty.spr", std::vector<std::uint8_t>{'S', 'P', 1, 2, 0, 0, 0, 0});
  WriteBytes(dir / "gif.spr", std::vector<std::uint8_t>{'G', 'I', 'F'});
  // A name that is not UTF-8 still gives valid JSON.
  WriteBytes(dir.path() / fs::path("\xff.spr"),
             std::vector<std::uint8_t>{'S', 'P', 1, 2, 0, 0, 0, 0});

  const FrameSequence sprite = MakeSprite(6, 2, 1);
  const CliResult r = RunCli({"info", "--json", Arg(awkwardPath), Arg(dir / "plain.spr"),
                              Arg(dir / "empty.spr"), Arg(dir / "gif.spr"),
                              Arg(dir / "missing.spr"), Arg(dir.path() / fs::path("\xff.spr"))});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err),
            (std::vector<std::string>{Arg(dir / "gif.spr") + ": not an SPR file",
                                      Arg(dir / "missing.spr") + ": " + MissingFileReason()}));
  const std::optional<JsonValue> json = ParseJson(r.out);
  ASSERT_TRUE(json.has_value()) << r.out;
  ASSERT_EQ(json->size(), 6u) << r.out;

  const JsonValue& first = (*json)[0];
  EXPECT_EQ(first["file"].text(), Arg(awkwardPath));
  EXPECT_EQ(first["version"].text(), "2.1");
  EXPECT_EQ(first["versionBytes"][0].number(), 1);
  EXPECT_EQ(first["versionBytes"][1].number(), 2);
  EXPECT_EQ(first["indexedImages"].number(), 2);
  EXPECT_EQ(first["rgbaImages"].number(), 1);
  EXPECT_TRUE(std::get<bool>(first["palette"].value));
  ASSERT_EQ(first["images"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first["images"][i]["width"].number(), sprite[i].infoHeader.biWidth) << i;
    EXPECT_EQ(first["images"][i]["height"].number(), sprite[i].infoHeader.biHeight) << i;
    EXPECT_EQ(first["images"][i]["depth"].number(), i < 2 ? 8 : 32) << i;
  }

  const JsonValue& plainInfo = (*json)[1];
  EXPECT_EQ(plainInfo["version"].text(), "2.0");
  EXPECT_EQ(plainInfo["indexedImages"].number(), 1);
  EXPECT_EQ(plainInfo["images"][0]["width"].number(), 2);
  EXPECT_EQ(plainInfo["images"][0]["height"].number(), 1);
  EXPECT_TRUE(std::get<bool>(plainInfo["palette"].value));

  const JsonValue& emptyInfo = (*json)[2];
  EXPECT_EQ(emptyInfo["images"].size(), 0u);
  EXPECT_FALSE(std::get<bool>(emptyInfo["palette"].value));

  EXPECT_EQ((*json)[3]["error"].text(), "not an SPR file");
  EXPECT_FALSE((*json)[3].has("images"));
  EXPECT_EQ((*json)[4]["error"].text(), MissingFileReason());
#ifdef _WIN32
  // Windows names are UTF-16: this one is whatever the ANSI code page made of the byte.
  EXPECT_EQ((*json)[5]["file"].text(), Arg(dir.path() / fs::path("\xff.spr")));
#else
  EXPECT_EQ((*json)[5]["file"].text(), Arg(dir.path()) + "/\xEF\xBF\xBD.spr");
#endif
}

TEST(CliInfo, TextListsEveryImage) {
  TempDir dir;
  WriteSprite(dir / "walk.spr", MakeSprite(6, 2, 1));
  const FrameSequence sprite = MakeSprite(6, 2, 1);
  const CliResult r = RunCli({"info", Arg(dir / "walk.spr")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], Arg(dir / "walk.spr") +
                          ": version 2.1 (bytes 01 02), 2 8-bit and 1 32-bit images, "
                          "palette present");
  EXPECT_EQ(lines[3], "  image 2: " + std::to_string(sprite[2].infoHeader.biWidth) + " x " +
                          std::to_string(sprite[2].infoHeader.biHeight) + ", 32-bit");
}

}  // namespace
}  // namespace tessel::test
