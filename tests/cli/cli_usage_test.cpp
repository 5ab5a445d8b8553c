// The command line itself (usage errors, help) and `info`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// All cases share one folder that holds only a.spr. Each must give exit code 2, say something on
// stderr and leave the folder with its single entry. A file left behind by one case would also
// fail the cases after it, so read the first failure first.
TEST(CliUsage, BadCommandLinesExitWithTwoAndTouchNothing) {
  TempDir dir;
  WriteSprite(dir / "a.spr", MakeSprite(1, 1, 0));
  const std::string spr = Arg(dir / "a.spr");
  const std::string tree = Arg(dir.path());
  struct Case {
    std::string what;
    std::vector<std::string> args;
  };
  // a.png, b.png and a_000.bmp are never created: the cases that name them must be refused for the
  // form of the command line, not for a missing file, which `info` answers with 1. The cases for
  // -j, --save-palette and IN with --recursive carry a full "-r tree --to bmp", so that just the
  // named part is wrong.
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
    // Counts the top level of the folder; a default-constructed iterator is the end.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << c.what << ": something was written";
  }
}

// Help that is asked for goes to stdout with code 0, while an empty command line is an error with
// code 2. Just command and option names are looked for, so the wording around them can change
// freely.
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

// Two of the six files fail, yet the other four must still be described in the same run. Results
// are matched to files by position, so the arguments, the stderr lines and the json.at() indexes
// have to be changed together.
TEST(CliInfo, JsonDescribesEveryFileAndNamesTheOnesThatFail) {
  TempDir dir;
#ifdef _WIN32
  // Windows names hold no quotes, backslashes or tabs.
  const std::string awkward = "歩き 걷기 'b'.spr";
#else
  // Japanese, a quote, a backslash and a tab: all must come back from the JSON exactly.
  const std::string awkward = "歩き \"b\\c\"\t.spr";
#endif
  // A path built from a u8string takes the bytes as UTF-8 on every platform; from a plain
  // std::string, Windows would read them in the ANSI code page.
  const fs::path awkwardPath = dir.path() / fs::path(std::u8string(awkward.begin(), awkward.end()));
  WriteSprite(awkwardPath, MakeSprite(6, 2, 1));
  // Version 2.0: one plain 8-bit image of 2 x 1, and a palette.
  std::vector<std::uint8_t> plain = {'S', 'P', 0, 2, 1, 0, 0, 0, 2, 0, 1, 0, 7, 9};
  // The 14 bytes above end with the two pixels of the 2 x 1 image. The palette follows as 1024
  // zero bytes, which makes 1038 in all; its colours don't matter, only that it is present.
  plain.resize(plain.size() + 1024);
  WriteBytes(dir / "plain.spr", plain);
  // No images and no room for a palette.
  WriteBytes(dir / "empty.spr", std::vector<std::uint8_t>{'S', 'P', 1, 2, 0, 0, 0, 0});
  WriteBytes(dir / "gif.spr", std::vector<std::uint8_t>{'G', 'I', 'F'});
  // A name that is not UTF-8 still gives valid JSON.
  WriteBytes(dir.path() / fs::path("\xff.spr"),
             std::vector<std::uint8_t>{'S', 'P', 1, 2, 0, 0, 0, 0});

  // The same arguments as for the awkward file, so these frames give the sizes to expect from it.
  const FrameSequence sprite = MakeSprite(6, 2, 1);
  const CliResult r = RunCli({"info", "--json", Arg(awkwardPath), Arg(dir / "plain.spr"),
                              Arg(dir / "empty.spr"), Arg(dir / "gif.spr"),
                              Arg(dir / "missing.spr"), Arg(dir.path() / fs::path("\xff.spr"))});
  // One failing file is enough for 1, which keeps it apart from the 2 of a usage error.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err),
            (std::vector<std::string>{Arg(dir / "gif.spr") + ": not an SPR file",
                                      Arg(dir / "missing.spr") + ": " + MissingFileReason()}));
  // With false as the third argument the parser returns a discarded value on bad input instead of
  // throwing, so the failure below can print the output.
  const nlohmann::json json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  // Failed files have an entry too, hence six and not four.
  ASSERT_EQ(json.size(), 6u) << r.out;
  // Scripts read it a file a line too: the brackets, then one object per line.
  EXPECT_EQ(Lines(r.out).size(), 8u) << r.out;

  const nlohmann::json& first = json.at(0);
  EXPECT_EQ(first.at("file").get<std::string>(), Arg(awkwardPath));
  EXPECT_EQ(first.at("version").get<std::string>(), "2.1");
  // The bytes come in file order, 1 then 2, while the version text puts the second byte first:
  // "2.1".
  EXPECT_EQ(first.at("versionBytes").at(0).get<double>(), 1);
  EXPECT_EQ(first.at("versionBytes").at(1).get<double>(), 2);
  EXPECT_EQ(first.at("indexedImages").get<double>(), 2);
  EXPECT_EQ(first.at("rgbaImages").get<double>(), 1);
  EXPECT_TRUE(first.at("palette").get<bool>());
  // Fatal, because at() in the loop would throw on a shorter list.
  ASSERT_EQ(first.at("images").size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first.at("images").at(i).at("width").get<double>(), sprite[i].infoHeader.biWidth)
        << i;
    EXPECT_EQ(first.at("images").at(i).at("height").get<double>(), sprite[i].infoHeader.biHeight)
        << i;
    // The 8-bit images come first: 0 and 1 have depth 8, and 2 has depth 32.
    EXPECT_EQ(first.at("images").at(i).at("depth").get<double>(), i < 2 ? 8 : 32) << i;
  }

  const nlohmann::json& plainInfo = json.at(1);
  EXPECT_EQ(plainInfo.at("version").get<std::string>(), "2.0");
  EXPECT_EQ(plainInfo.at("indexedImages").get<double>(), 1);
  EXPECT_EQ(plainInfo.at("images").at(0).at("width").get<double>(), 2);
  EXPECT_EQ(plainInfo.at("images").at(0).at("height").get<double>(), 1);
  EXPECT_TRUE(plainInfo.at("palette").get<bool>());

  const nlohmann::json& emptyInfo = json.at(2);
  // at() throws when the key is absent, so a file without images must still have an empty "images"
  // list.
  EXPECT_EQ(emptyInfo.at("images").size(), 0u);
  EXPECT_FALSE(emptyInfo.at("palette").get<bool>());

  EXPECT_EQ(json.at(3).at("error").get<std::string>(), "not an SPR file");
  // A script can tell a failed file by its "error" and the lack of "images".
  EXPECT_FALSE(json.at(3).contains("images"));
  EXPECT_EQ(json.at(4).at("error").get<std::string>(), MissingFileReason());
#ifdef _WIN32
  // Windows names are UTF-16: this one is whatever the ANSI code page made of the byte.
  EXPECT_EQ(json.at(5).at("file").get<std::string>(), Arg(dir.path() / fs::path("\xff.spr")));
#else
  // The byte FF can't occur in UTF-8, so the name comes back with U+FFFD in its place, which is EF
  // BF BD in UTF-8.
  EXPECT_EQ(json.at(5).at("file").get<std::string>(), Arg(dir.path()) + "/\xEF\xBF\xBD.spr");
#endif
}

TEST(CliInfo, TextListsEveryImage) {
  TempDir dir;
  WriteSprite(dir / "walk.spr", MakeSprite(6, 2, 1));
  const FrameSequence sprite = MakeSprite(6, 2, 1);
  const CliResult r = RunCli({"info", Arg(dir / "walk.spr")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // One line for the file and one for each of the three images. Fatal, because lines[3] is read
  // below without a bounds check.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], Arg(dir / "walk.spr") +
                          ": version 2.1 (bytes 01 02), 2 8-bit and 1 32-bit images, "
                          "palette present");
  EXPECT_EQ(lines[3], "  image 2: " + std::to_string(sprite[2].infoHeader.biWidth) + " x " +
                          std::to_string(sprite[2].infoHeader.biHeight) + ", 32-bit");
}

}  // namespace
}  // namespace tessel::test
