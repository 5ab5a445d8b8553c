/*
 * Checks on real files in a temporary folder that WriteFileAtomically replaces contents, gives
 * files the right mode and leaves no temporary behind, and that ReadWholeFile returns either all
 * the bytes or an error with an empty buffer. The umask belongs to the whole process, so the tests
 * that check modes set it through a guard object before they write. Stray temporaries are found by
 * counting the folder's entries.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "formats/file_io.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

#ifndef _WIN32
// POSIX permissions; file_io_win_test.cpp has the Windows attributes.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Drops the file type and keeps the permission, set-id and sticky bits.
  return st.st_mode & 07777;
}

// Restores the process's umask when the test ends.
class Umask {
 public:
  // umask() returns the previous mask as it sets the new one, which gives the destructor the value
  // to put back.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(WriteFileAtomically, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  test::TempDir dir;
  const Umask mask(027);
  ASSERT_TRUE(WriteFileAtomically(dir / "new.bin", Bytes{1, 2, 3}).ok());
  // 0666 without the bits of 027 is 0640.
  EXPECT_EQ(ModeOf(dir / "new.bin"), 0640u);

  test::WriteBytes(dir / "old.bin", Bytes{9});
  // Under the mask 027 a file made afresh would show 0640, so 0604 afterwards proves the old mode
  // was carried over.
  ASSERT_EQ(::chmod((dir / "old.bin").c_str(), 0604), 0);
  ASSERT_TRUE(WriteFileAtomically(dir / "old.bin", Bytes{4, 5}).ok());
  EXPECT_EQ(ModeOf(dir / "old.bin"), 0604u);
  EXPECT_EQ(test::ReadBytes(dir / "old.bin"), (Bytes{4, 5}));
}
#endif

TEST(WriteFileAtomically, ParallelSavesLeaveTheUmaskAndEachOthersFilesAlone) {
  // Batch conversion saves from many threads at once; the process umask is shared by all.
  test::TempDir dir;
#ifndef _WIN32
  const Umask mask(022);
#endif
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&dir, t] {
      for (int i = 0; i < 40; ++i) {
        const Bytes bytes(static_cast<std::size_t>(100 + t), static_cast<std::uint8_t>(i));
        // Threads t and t + 4 write the same name, so these saves race; the names below, built
        // from t and i, are each written once.
        EXPECT_TRUE(WriteFileAtomically(dir / ("f" + std::to_string(t % 4) + ".bin"), bytes).ok());
        EXPECT_TRUE(
            WriteFileAtomically(dir / ("t" + std::to_string(t) + "_" + std::to_string(i)), bytes)
                .ok());
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
#ifndef _WIN32
  // The mask can only be read by setting it; getting 022 back shows that no save left it changed.
  EXPECT_EQ(::umask(022), 022u);
#endif
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
    ++files;
#ifndef _WIN32
    EXPECT_EQ(ModeOf(entry.path()), 0644u) << entry.path();
#endif
  }
  EXPECT_EQ(files, 4u + 8u * 40u) << "no temporary file may be left behind";
}

TEST(WriteFileAtomically, LongNamesAndFailures) {
  test::TempDir dir;
  // Many file systems allow 255 bytes a name, so a temporary named by adding more than five
  // characters to this one could not be created.
  const std::string longName(250, 'a');
  EXPECT_TRUE(WriteFileAtomically(dir / longName, Bytes{1}).ok());

  const Status missing = WriteFileAtomically(dir / "no" / "such" / "x.bin", Bytes{1});
  EXPECT_EQ(missing.error, FormatError::kCreateFailed);
  EXPECT_EQ(missing.systemError, ENOENT);

  // A folder where the file should go: the rename fails and nothing is left beside it.
  fs::create_directory(dir / "taken");
  test::WriteBytes(dir / "taken" / "inside", Bytes{7});
  EXPECT_FALSE(WriteFileAtomically(dir / "taken", Bytes{1}).ok());
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
    ++files;
  // The long name and the folder taken; the listing does not descend to the file inside.
  EXPECT_EQ(files, 2u);
}

TEST(ReadWholeFile, ReadsFilesAndRefusesWhatIsNotOne) {
  test::TempDir dir;
  Bytes big(200000);
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::uint8_t>(i * 7);
  test::WriteBytes(dir / "big.bin", big);
  Bytes out;
  ASSERT_TRUE(ReadWholeFile(dir / "big.bin", out).ok());
  EXPECT_EQ(out, big);

  struct Case {
    fs::path path;
    std::uint64_t limit;
    FormatError error;
    int systemError;
  };
  const Case cases[] = {
      {dir / "missing.bin", kMaxInputFileSize, FormatError::kOpenFailed, ENOENT},
      {dir.path(), kMaxInputFileSize, FormatError::kNotRegularFile, EISDIR},
      {dir / "big.bin", 199999, FormatError::kFileTooLarge, 0},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that an empty buffer afterwards proves the failed read cleared it.
    out = {1, 2, 3};
    const Status s = ReadWholeFile(c.path, out, c.limit);
    EXPECT_EQ(s.error, c.error) << c.path;
    EXPECT_EQ(s.systemError, c.systemError) << c.path;
    EXPECT_TRUE(out.empty()) << c.path;
  }
}

}  // namespace
}  // namespace tessel
