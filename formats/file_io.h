// Whole-file reading and crash-safe writing. Readers load a file once and parse the bytes in
// memory; writers put every output in a temporary file beside its target and move it into place
// only once it is complete, checked and on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "formats/error.h"

namespace tessel {

// Nothing this program reads comes near this size; a larger file is refused before reading.
inline constexpr std::uint64_t kMaxInputFileSize = std::uint64_t{1} << 30;

// Reads the whole file. Only regular files are read: a folder, FIFO, device or socket fails at
// once with kNotRegularFile (a FIFO is never waited on). Fails with kFileTooLarge when the file
// is larger than `limit` (checked before reading), kOpenFailed (with errno) when it cannot be
// opened or read, kOutOfMemory when its bytes cannot be held. `out` is empty on failure.
Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit = kMaxInputFileSize);

// Writes `bytes` to a new temporary file in the target's folder, checks every write, flushes it
// to disk, renames it over `path` and flushes the folder. On any failure the temporary is removed
// and an existing target is left exactly as it was. A replaced file's permission bits are kept,
// without setuid, setgid or sticky; a symbolic link at `path` is replaced, never written through.
Status WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Where an output's bytes go while it is being written.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Appends `bytes`; a failure (full disk, I/O error) is final for this output.
  virtual Status Write(std::span<const std::uint8_t> bytes) = 0;
};

// Produces one output's bytes into the sink, in as many pieces as it likes, so that a large file
// never has to be held in memory whole.
using OutputWriter = std::function<Status(OutputSink&)>;

enum class FlushMode {
  kEachFile,  // every temporary is flushed to disk as soon as it is written
  kDeferred,  // writing to disk starts at once, Flush() waits for all of it, before Commit
};

// The names a folder held when it was read: one pass over the folder tells a batch which of its
// outputs exist, instead of a failing lookup for every name it is about to write.
class FolderListing {
 public:
  // Knows nothing: every name may exist.
  FolderListing() = default;
  explicit FolderListing(const std::filesystem::path& folder);

  // Whether something (a file, link, folder) was at `path`. Paths outside the listed folder, and
  // every path of a listing that knows nothing, may exist.
  bool MayExist(const std::filesystem::path& path) const;
  // Whether the listing answers for `path`'s folder.
  bool Covers(const std::filesystem::path& path) const;

  void Insert(std::filesystem::path::string_type name) { names_.insert(std::move(name)); }

 private:
  std::filesystem::path folder_;
  bool known_ = false;
  std::unordered_set<std::filesystem::path::string_type> names_;
};

// Outputs written as temporaries and then put in place together. Temporaries are named after
// their target, a marker and this process's id (".walk_000.bmp.tessel-tmp-<pid>-<random>"), so
// that one left by a writer that died can be told from one still being written
// (RemoveStaleTemporaries). Whatever has not been committed when the object goes is removed.
class PendingOutputs {
 public:
  explicit PendingOutputs(FlushMode mode = FlushMode::kEachFile) : mode_(mode) {}
  // Targets that `listing` says are absent are created without looking for an old file whose
  // permissions to keep, and are put in place only if they are still absent then (a file that
  // appeared meanwhile is not replaced: the commit fails with kRenameFailed, EEXIST). The
  // listing must outlive the commit.
  PendingOutputs(FlushMode mode, const FolderListing* listing) : mode_(mode), listing_(listing) {}
  ~PendingOutputs();
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;

  // Writes the next output's temporary beside `target`. On failure nothing of this output is
  // left; the outputs added before stay pending.
  Status Add(const std::filesystem::path& target, const OutputWriter& write);
  Status Add(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

  // Makes every temporary durable (with kDeferred; with kEachFile they already are).
  Status Flush();

  // Renames every output over its target, in the order added, then flushes the folders.
  Status Commit();

  // Puts the outputs in place as one numbered run whose first added output is its first file,
  // which commits it: a run counts as there only while its first file is. The old first file is
  // removed first (so a half-replaced run never passes for a complete one), then the other files
  // are renamed into place, the files of `staleTail` (an old, longer run's files past the new
  // count) removed, and the first file renamed last, with the folder flushed between those steps.
  // After a crash at any moment the run is the new one, the old one, or has no first file.
  // A failure before the old first file goes leaves the old run as it was.
  Status CommitRun(std::span<const std::filesystem::path> staleTail);

  // Removes every temporary not yet committed.
  void Discard();

  std::size_t size() const { return outputs_.size(); }

 private:
  friend class CommitGroup;
  struct Output {
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::intptr_t handle = -1;  // kDeferred: still open, to be flushed
    std::uint64_t opened = 0;   // when the handle was opened, in the order of all handles
    bool targetAbsent = false;  // the listing had nothing there: never replace
    bool flushLater = false;    // closed early without a flush
    bool placed = false;        // renamed into place by this object
  };
  Status Rename(std::size_t k);
  Status SyncFolders();
  bool TargetMayExist(std::size_t k) const;
  // Removes the outputs this object put where nothing was, after a target turned out taken.
  void TakeBackPlaced();

  FlushMode mode_;
  const FolderListing* listing_ = nullptr;
  std::vector<Output> outputs_;
  std::size_t committed_ = 0;  // outputs_[0, committed_) are no longer temporaries
  std::size_t open_ = 0;       // outputs still holding a handle
};

// The outputs of many conversions made durable and put in place together, for batches. The data
// of every temporary is flushed in one pass (written out for all of them, then waited for), and
// the renames of all entries are done step by step across the group, each folder flushed once a
// step instead of once a file. Each entry keeps the guarantees of Commit or CommitRun: after a
// crash at any moment every run is its new complete self, its old complete self, or has no first
// file, and an entry whose commit succeeded is on disk with its folder.
class CommitGroup {
 public:
  // `outputs` (written with FlushMode::kDeferred) to be put in place as one run, as CommitRun
  // would, or as separate files, as Commit would. Returns the entry's number.
  std::size_t AddRun(std::unique_ptr<PendingOutputs> outputs,
                     std::vector<std::filesystem::path> staleTail);
  std::size_t AddFiles(std::unique_ptr<PendingOutputs> outputs);

  std::size_t entries() const { return entries_.size(); }
  // Outputs in all entries.
  std::size_t files() const { return files_; }

  // Commits every entry and empties the group; element i is entry i's outcome. A failed entry
  // leaves what Commit or CommitRun leaves when they fail, and its temporaries are removed.
  std::vector<Status> Commit();

 private:
  struct Entry {
    std::unique_ptr<PendingOutputs> outputs;
    std::vector<std::filesystem::path> staleTail;
    bool run = false;
    Status status;
  };
  std::vector<Entry> entries_;
  std::size_t files_ = 0;
};

// How many files this process may hold open at once, after raising its own limit as far as the
// system allows (a batch keeps its temporaries open until their group is flushed).
std::size_t OpenFileLimit();

// Open temporaries one PendingOutputs keeps for a deferred flush; its others are closed early.
inline constexpr std::size_t kMaxOpenPerOutputs = 16;

// Whether `folder` (or, while it does not exist, the nearest folder above it) is on a file
// system kept in memory (tmpfs), where nothing survives a restart and so nothing needs flushing:
// outputs there gain nothing from waiting for a group.
bool IsInMemoryFolder(const std::filesystem::path& folder);

// Whether `fileName` (without folder) is one of our temporaries; `pid` receives its writer's
// process id.
bool ParseTemporaryName(const std::filesystem::path& fileName, std::uint64_t& pid);

// Removes the temporaries in `folder` whose writer is no longer running, never those of a live
// process (this one included). Returns how many were removed; a missing folder has none. With
// `listing`, it becomes the folder's listing: every name found there but the temporaries (a
// missing folder lists as empty; one that cannot be read leaves a listing that knows nothing).
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder,
                                   FolderListing* listing = nullptr);

// Test seam: after this many bytes have been written to temporaries (counted over all calls from
// now on), every further write fails as on a full disk. A negative value turns the fault off.
// Thread-safe.
void SetWriteFaultAfterBytesForTesting(std::int64_t bytes);

// Test seam: after this many more flushes to disk (of a file, a folder or a whole file system,
// counted over all calls from now on), the next one fails as on an I/O error; the ones after it
// succeed again. Negative turns it off. Thread-safe.
void SetFlushFaultAfterForTesting(std::int64_t flushes);

// Test seam: CommitGroup flushes its files as on a file system that can only flush them one by
// one (`eachFile`), or (false) as the file system says. Thread-safe.
void SetGroupFlushEachFileForTesting(bool eachFile);

// Test seam: CommitRun and CommitGroup make this many changes to folders (removals and renames,
// counted over all calls from now on) and then stops as if the process had died there, leaving the
// folder as it stands, and fails with kRenameFailed. Negative turns it off. Thread-safe.
void SetCommitStepsForTesting(std::int64_t steps);

}  // namespace tessel
