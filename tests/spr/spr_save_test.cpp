/*
 * Saves sprites with SaveSpr into a temporary folder and checks both the file's bytes and the
 * folder's listing afterwards. A save must either put the complete encoded sprite in place or
 * leave an existing file byte for byte as it was, with no extra file beside it. Failures are
 * provoked by frames the format refuses, by a byte budget set through
 * SetWriteFaultAfterBytesForTesting, by unusable target paths and, where permitted, by a file
 * system that is really full.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "formats/file_io.h"
#include "formats/spr.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Directory iteration has no fixed order, so the names are sorted to make the comparisons stable.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One 8-bit and one 24-bit frame, the latter with alpha. Different seeds are used for the old and
// the new file, so that a test can tell which one is on disk.
FrameSequence Sprite(int seed, int size = 8) {
  FrameSequence frames;
  frames.push_back(test::PatternFrame(size, size, 8, seed));
  frames.push_back(test::PatternFrame(size, size + 1, 24, seed + 1, true));
  return frames;
}

class SaveSprTest : public ::testing::Test {
 protected:
  // The write budget stays set until it is changed. An ASSERT may leave a test before its own
  // reset, but TearDown still runs and keeps the fault out of the next test.
  void TearDown() override { SetWriteFaultAfterBytesForTesting(-1); }
  test::TempDir dir_;
};

TEST_F(SaveSprTest, WritesWhatLoadSprReads) {
  // Japanese folder and file names, as sprite folders of the game have.
  const fs::path folder = dir_.path() / fs::path(u8"画像");
  fs::create_directory(folder);
  const fs::path path = folder / fs::path(u8"スプライト.spr");
  const FrameSequence frames = Sprite(3);
  // Starts as a failure so that the check below proves a successful save resets it.
  Status why = Status::Fail(FormatError::kOpenFailed);
  ASSERT_TRUE(SaveSpr(frames, path, &why));
  EXPECT_TRUE(why.ok());
  EXPECT_EQ(Names(folder), std::vector<std::string>{fs::path(u8"スプライト.spr").string()});

  Bytes encoded;
  ASSERT_TRUE(EncodeSpr(frames, encoded).ok());
  // The file holds exactly what EncodeSpr produces, so the layout tests for the encoder apply to
  // saved files as well.
  EXPECT_EQ(test::ReadBytes(path), encoded);
  FrameSequence back;
  ASSERT_EQ(LoadSpr(back, path), 2);
  EXPECT_EQ(back[0].pixels, frames[0].pixels);
  EXPECT_EQ(back[1].alpha, frames[1].alpha);
}

TEST_F(SaveSprTest, RefusedSequenceLeavesTheFolderAlone) {
  const fs::path existing = dir_ / "walk.spr";
  const Bytes before = {'S', 'P', 1, 2, 0, 0, 0, 0};
  test::WriteBytes(existing, before);

  FrameSequence frames = Sprite(1);
  // Spoils the second frame, so the status must name item 1 although the frame before it is fine.
  frames[1].infoHeader.biBitCount = 4;
  Status why;
  EXPECT_FALSE(SaveSpr(frames, existing, &why));
  EXPECT_EQ(why.error, FormatError::kUnsupportedFrame);
  EXPECT_EQ(why.item, 1);
  EXPECT_FALSE(SaveSpr(FrameSequence{}, dir_ / "new.spr", &why));
  EXPECT_EQ(why.error, FormatError::kNoFrames);
  // The same refusal without a status pointer, which is optional.
  EXPECT_FALSE(SaveSpr(frames, dir_ / "new.spr"));

  EXPECT_EQ(test::ReadBytes(existing), before);
  // Neither new.spr nor a leftover under another name may appear.
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"walk.spr"});
}

TEST_F(SaveSprTest, FailedWriteKeepsTheOldFile) {
  const fs::path existing = dir_ / "walk.spr";
  Bytes before;
  ASSERT_TRUE(EncodeSpr(Sprite(1), before).ok());
  test::WriteBytes(existing, before);
  Bytes wanted;
  ASSERT_TRUE(EncodeSpr(Sprite(2), wanted).ok());

  // The disk fills up before the first byte, part-way, and one byte short of the end.
  for (const std::int64_t budget :
       {std::int64_t{0}, std::int64_t{100}, static_cast<std::int64_t>(wanted.size()) - 1}) {
    // With the budget one byte short nearly the whole sprite is written, and the old file must
    // still win.
    SCOPED_TRACE("budget " + std::to_string(budget));
    SetWriteFaultAfterBytesForTesting(budget);
    Status why;
    EXPECT_FALSE(SaveSpr(Sprite(2), existing, &why));
    EXPECT_EQ(why.error, FormatError::kWriteFailed);
    // With no old file to keep, a failed save must not leave a partial new.spr behind.
    EXPECT_FALSE(SaveSpr(Sprite(2), dir_ / "new.spr"));
    SetWriteFaultAfterBytesForTesting(-1);
    EXPECT_EQ(test::ReadBytes(existing), before);
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"walk.spr"});  // no temporary left
  }

  // Exactly enough room succeeds.
  SetWriteFaultAfterBytesForTesting(static_cast<std::int64_t>(wanted.size()));
  // Together with the last budget above, this pins the limit: size - 1 fails and size succeeds.
  EXPECT_TRUE(SaveSpr(Sprite(2), existing));
  SetWriteFaultAfterBytesForTesting(-1);
  EXPECT_EQ(test::ReadBytes(existing), wanted);
}

TEST_F(SaveSprTest, UnwritablePlacesFailCleanly) {
  Status why;
  // The missing parent folder is reported and not created, which the listing at the end confirms.
  EXPECT_FALSE(SaveSpr(Sprite(1), dir_ / "missing" / "walk.spr", &why));
  EXPECT_EQ(why.error, FormatError::kCreateFailed);
  // A folder of that name cannot be replaced by the file.
  fs::create_directory(dir_ / "taken.spr");
  // Here the data can be written and the last step, the rename onto the target, is what fails. The
  // listing at the end shows that the temporary file is removed then too.
  EXPECT_FALSE(SaveSpr(Sprite(1), dir_ / "taken.spr", &why));
  EXPECT_EQ(why.error, FormatError::kRenameFailed);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.spr"));
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"taken.spr"});
}

#ifndef _WIN32
// A real full disk: a 64 KB tmpfs holding the old file, and a sprite too large for what is left.
TEST_F(SaveSprTest, FullDiskKeepsTheOldFile) {
  if (::getuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path mountPoint = dir_ / "small";
  fs::create_directory(mountPoint);
  if (::mount("tessel-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // Unmounts on each way out of the test, including an early return from an ASSERT. As a local it
  // is destroyed before the fixture's dir_, so the mount is gone by the time the temporary folder
  // is. MNT_DETACH detaches the mount even if something still uses it.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

  const fs::path existing = mountPoint / "walk.spr";
  Bytes before;
  ASSERT_TRUE(EncodeSpr(Sprite(1), before).ok());
  test::WriteBytes(existing, before);

  // The 24-bit frame alone needs 200 * 201 * 4 = 160800 bytes in the file, well over the 64 KB
  // available.
  const FrameSequence big = Sprite(2, 200);  // about 200 KB of pixels
  Status why;
  EXPECT_FALSE(SaveSpr(big, existing, &why));
  EXPECT_EQ(why.error, FormatError::kWriteFailed);
  // The system's own error code must come through, so a caller can tell a full disk from other
  // write failures.
  EXPECT_EQ(why.systemError, ENOSPC);
  EXPECT_EQ(test::ReadBytes(existing), before);
  EXPECT_EQ(Names(mountPoint), std::vector<std::string>{"walk.spr"});
}
#endif

}  // namespace
}  // namespace tessel
