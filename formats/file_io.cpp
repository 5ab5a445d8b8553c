// The platform-independent part of file_io: pending outputs and the order in which a run is put
// in place. The platform layers (file_io_posix.cpp, file_io_win.cpp) do the file operations.
#include "formats/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "formats/file_io_internal.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::atomic<std::int64_t> g_writeBudget{-1};
std::atomic<std::int64_t> g_commitSteps{-1};
std::atomic<std::int64_t> g_flushBudget{-1};
std::atomic<std::uint64_t> g_handlesOpened{0};
std::atomic<bool> g_groupFlushEachFile{false};

// Beyond kMaxOpenPerOutputs the temporaries other than the first are closed early, so that a
// long run does not run out of file handles. The first one stays open: a flush of the whole file
// system through it reports the errors of them all.

constexpr std::string_view kTemporaryMarker = ".tessel-tmp-";

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Takes one unit from a budget that may be off (negative); false when it is used up.
bool Charge(std::atomic<std::int64_t>& budget, std::int64_t& n) {
  std::int64_t left = budget.load();
  while (left >= 0) {
    const std::int64_t take = std::min(n, left);
    if (budget.compare_exchange_weak(left, left - take)) {
      if (take < n) {
        n = take;
        return false;
      }
      return true;
    }
  }
  return true;
}

// Feeds an output's bytes to its temporary, gathering the small pieces a writer produces (a
// header, a palette, rows) into one write.
class TemporarySink final : public OutputSink {
 public:
  explicit TemporarySink(detail::TempFile& file) : file_(file) {}
  Status Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() <= sizeof buffer_ - used_) {
      std::copy(bytes.begin(), bytes.end(), buffer_ + used_);
      used_ += bytes.size();
      return Status::Ok();
    }
    if (Status s = Finish(); !s) return s;
    if (bytes.size() < sizeof buffer_) return Write(bytes);
    return detail::WriteTemporary(file_, bytes);
  }
  // Writes what is gathered.
  Status Finish() {
    const std::size_t n = used_;
    used_ = 0;
    return n > 0 ? detail::WriteTemporary(file_, {buffer_, n}) : Status::Ok();
  }

 private:
  detail::TempFile& file_;
  std::uint8_t buffer_[32 << 10];
  std::size_t used_ = 0;
};

}  // namespace

namespace detail {

bool ChargeWrite(std::size_t& n) {
  auto wanted = static_cast<std::int64_t>(n);
  const bool ok = Charge(g_writeBudget, wanted);
  n = static_cast<std::size_t>(wanted);
  return ok;
}

bool ChargeCommitStep() {
  std::int64_t one = 1;
  return Charge(g_commitSteps, one);
}

bool ChargeFlush() {
  // Counts down to the one flush that fails, and is off after it.
  std::int64_t left = g_flushBudget.load();
  while (left >= 0) {
    if (g_flushBudget.compare_exchange_weak(left, left - 1)) return left != 0;
  }
  return true;
}

Status FileError(FormatError e, int err) {
  Status s = Status::Fail(e);
  s.systemError = err;
  return s;
}

fs::path TemporaryName(const fs::path& target) {
  // Asked once a thread rather than once a file (it is a system call). A child that a fork made
  // of this thread keeps the parent's id in its names, which only delays their clean-up.
  thread_local const std::uint64_t pid = CurrentProcessId();
  thread_local std::mt19937_64 random{std::random_device{}() ^ (pid << 32)};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%.*s%llu-%016llx",
                static_cast<int>(kTemporaryMarker.size()), kTemporaryMarker.data(),
                static_cast<unsigned long long>(pid), static_cast<unsigned long long>(random()));
  // Built on the native string, which holds any name; kept within the usual 255-unit name limit
  // whatever the target's name.
  fs::path name = ".";
  if (target.filename().native().size() > 200) {
    name += "tessel";
  } else {
    name += target.filename().native();
  }
  name += suffix;
  return FolderOf(target) / name;
}

}  // namespace detail

bool ParseTemporaryName(const fs::path& fileName, std::uint64_t& pid) {
  // Everything that identifies a temporary is ASCII: its first character and its tail from the
  // marker on. The tail is taken over unit by unit; other units cannot be part of it.
  const auto& native = fileName.native();
  if (native.empty() || native.front() != '.') return false;
  constexpr std::size_t kLongestTail = kTemporaryMarker.size() + 20 + 1 + 16;
  const std::size_t from = native.size() > kLongestTail ? native.size() - kLongestTail : 1;
  std::string tail;
  for (std::size_t i = from; i < native.size(); ++i) {
    const auto unit = static_cast<std::uint32_t>(native[i]);
    tail.push_back(unit < 0x80 ? static_cast<char>(unit) : '\x01');
  }
  const std::size_t marker = tail.rfind(kTemporaryMarker);
  if (marker == std::string::npos) return false;
  const std::string_view rest = std::string_view(tail).substr(marker + kTemporaryMarker.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 16) return false;
  std::uint64_t value = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  for (char c : rest.substr(dash + 1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  pid = value;
  return true;
}

// Spelt as FolderOf spells the folder of a path in it ("out/" and "out" are one folder).
FolderListing::FolderListing(const fs::path& folder)
    : folder_(FolderOf(folder / "x")), known_(true) {}

bool FolderListing::Covers(const fs::path& path) const {
  return known_ && FolderOf(path) == folder_;
}

bool FolderListing::MayExist(const fs::path& path) const {
  return !Covers(path) || names_.count(path.filename().native()) != 0;
}

std::size_t RemoveStaleTemporaries(const fs::path& folder, FolderListing* listing) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const bool missing = ec == std::errc::no_such_file_or_directory;
  FolderListing found(folder);
  const std::uint64_t self = detail::CurrentProcessId();
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::uint64_t pid = 0;
    if (!ParseTemporaryName(it->path().filename(), pid)) {
      found.Insert(it->path().filename().native());
      continue;
    }
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    if (pid == self || detail::ProcessIsAlive(pid)) continue;
    if (detail::RemovePath(it->path()).ok()) ++removed;
  }
  if (listing != nullptr) *listing = ec && !missing ? FolderListing() : std::move(found);
  return removed;
}

void SetWriteFaultAfterBytesForTesting(std::int64_t bytes) {
  g_writeBudget.store(bytes);
}

void SetCommitStepsForTesting(std::int64_t steps) {
  g_commitSteps.store(steps);
}

void SetGroupFlushEachFileForTesting(bool eachFile) {
  g_groupFlushEachFile.store(eachFile);
}

void SetFlushFaultAfterForTesting(std::int64_t flushes) {
  g_flushBudget.store(flushes);
}

PendingOutputs::~PendingOutputs() {
  Discard();
}

Status PendingOutputs::Add(const fs::path& target, std::span<const std::uint8_t> bytes) {
  return Add(target, [bytes](OutputSink& sink) { return sink.Write(bytes); });
}

Status PendingOutputs::Add(const fs::path& target, const OutputWriter& write) {
  const bool absent = listing_ != nullptr && !listing_->MayExist(target);
  detail::TempFile file;
  if (Status s = detail::CreateTemporary(target, file, !absent); !s) return s;
  const std::uint64_t opened = g_handlesOpened.fetch_add(1);
  TemporarySink sink(file);
  Status s;
  try {
    outputs_.reserve(outputs_.size() + 1);
    s = write(sink);
    if (s) s = sink.Finish();
  } catch (const std::bad_alloc&) {
    s = Status::Fail(FormatError::kOutOfMemory);
  }
  if (s.ok() && mode_ == FlushMode::kDeferred) {
    // Kept open: the flush waits on the handle it was written through, which also reports the
    // errors of writing it out, and no file is opened twice.
    detail::StartFlush(file);
    outputs_.push_back({target, file.path, file.handle, opened, absent, false, false});
    ++open_;
    // A long run would hold too many handles: its older files are closed now, to be flushed
    // through the first one, or opened again for a flush of their own where that cannot be.
    for (std::size_t k = committed_ + 1; open_ > kMaxOpenPerOutputs && k < outputs_.size(); ++k) {
      if (outputs_[k].handle < 0) continue;
      detail::TempFile early{outputs_[k].temporary, outputs_[k].handle};
      outputs_[k].handle = -1;
      outputs_[k].flushLater = true;
      --open_;
      if (Status closed = detail::CloseTemporary(early, false); !closed) return closed;
    }
    return Status::Ok();
  }
  const Status closed = detail::CloseTemporary(file, s.ok() && mode_ == FlushMode::kEachFile);
  if (s.ok()) s = closed;
  if (!s) {
    detail::RemovePath(file.path);
    return s;
  }
  outputs_.push_back({target, file.path, -1, opened, absent, false, false});
  return Status::Ok();
}

Status PendingOutputs::Flush() {
  // Every file is flushed and closed even after a failure, so that no handle stays open.
  Status result;
  for (std::size_t k = committed_; k < outputs_.size(); ++k) {
    if (outputs_[k].flushLater && result.ok())
      result = detail::FlushClosedFile(outputs_[k].temporary);
    outputs_[k].flushLater = false;
    if (outputs_[k].handle < 0) continue;
    detail::TempFile file{outputs_[k].temporary, outputs_[k].handle};
    outputs_[k].handle = -1;
    --open_;
    const Status s = detail::CloseTemporary(file, result.ok());
    if (result.ok() && !s) result = s;
  }
  return result;
}

bool PendingOutputs::TargetMayExist(std::size_t k) const {
  return !outputs_[k].targetAbsent;
}

Status PendingOutputs::Rename(std::size_t k) {
  if (!detail::ChargeCommitStep()) return Status::Fail(FormatError::kRenameFailed);
  Output& o = outputs_[k];
  const Status s = o.targetAbsent ? detail::RenameNoReplace(o.temporary, o.target)
                                  : detail::RenameOver(o.temporary, o.target);
  if (s) {
    o.placed = true;
  } else if (o.targetAbsent && s.systemError == EEXIST) {
    // Someone else writes here: what this object put where nothing was goes again, so that
    // none of it joins their files.
    TakeBackPlaced();
  }
  return s;
}

void PendingOutputs::TakeBackPlaced() {
  for (Output& o : outputs_) {
    if (o.placed && o.targetAbsent) detail::RemovePath(o.target);
    o.placed = false;
  }
}

Status PendingOutputs::SyncFolders() {
  std::vector<fs::path> folders;
  for (const Output& o : outputs_) {
    fs::path folder = FolderOf(o.target);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  for (const fs::path& folder : folders) {
    if (Status s = detail::SyncFolder(folder); !s) return s;
  }
  return Status::Ok();
}

Status PendingOutputs::Commit() {
  if (Status s = Flush(); !s) return s;
  for (; committed_ < outputs_.size(); ++committed_) {
    if (Status s = Rename(committed_); !s) return s;
  }
  return SyncFolders();
}

Status PendingOutputs::CommitRun(std::span<const fs::path> staleTail) {
  if (outputs_.empty() || committed_ != 0) return Status::Fail(FormatError::kNoFrames);
  if (Status s = Flush(); !s) return s;
  const fs::path folder = FolderOf(outputs_.front().target);
  auto item = [](Status s, std::size_t k) {
    s.item = static_cast<std::int32_t>(k);
    return s;
  };

  // 1. The old run stops counting: its first file goes, durably, before any other file changes.
  std::error_code ec;
  const auto firstType = TargetMayExist(0) ? fs::symlink_status(outputs_.front().target, ec).type()
                                           : fs::file_type::not_found;
  if (firstType != fs::file_type::not_found && firstType != fs::file_type::none) {
    if (!detail::ChargeCommitStep()) return Status::Fail(FormatError::kRenameFailed);
    if (Status s = detail::RemovePath(outputs_.front().target); !s) return item(s, 0);
    if (Status s = detail::SyncFolder(folder); !s) return s;
  }
  // 2. The new files after the first, and the old run's files past the new count.
  for (std::size_t k = 1; k < outputs_.size(); ++k) {
    if (Status s = Rename(k); !s) return item(s, k);
  }
  // From its end, so that a stop in between leaves the rest of the tail next to the new files,
  // where the next save finds it, rather than a file after a gap that nothing would remove.
  for (std::size_t k = staleTail.size(); k-- > 0;) {
    if (!detail::ChargeCommitStep()) return Status::Fail(FormatError::kRenameFailed);
    if (Status s = detail::RemovePath(staleTail[k]); !s) return item(s, outputs_.size() + k);
  }
  if (Status s = detail::SyncFolder(folder); !s) return s;
  // 3. The first file, which makes the run whole.
  if (Status s = Rename(0); !s) return item(s, 0);
  committed_ = outputs_.size();
  return detail::SyncFolder(folder);
}

void PendingOutputs::Discard() {
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    if (outputs_[k].handle >= 0) {
      detail::TempFile file{outputs_[k].temporary, outputs_[k].handle};
      detail::CloseTemporary(file, false);
    }
    // Outputs renamed into place no longer have a temporary; removing a missing one is harmless.
    if (k >= committed_) detail::RemovePath(outputs_[k].temporary);
  }
  outputs_.clear();
  committed_ = 0;
  open_ = 0;
}

std::size_t CommitGroup::AddRun(std::unique_ptr<PendingOutputs> outputs,
                                std::vector<fs::path> staleTail) {
  files_ += outputs->size();
  entries_.push_back({std::move(outputs), std::move(staleTail), true, {}});
  return entries_.size() - 1;
}

std::size_t CommitGroup::AddFiles(std::unique_ptr<PendingOutputs> outputs) {
  files_ += outputs->size();
  entries_.push_back({std::move(outputs), {}, false, {}});
  return entries_.size() - 1;
}

std::vector<Status> CommitGroup::Commit() {
  std::vector<Entry> entries;
  entries.swap(entries_);
  files_ = 0;
  const std::size_t n = entries.size();
  std::vector<fs::path> folderOf(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (entries[i].outputs->size() == 0) continue;
    folderOf[i] = FolderOf(entries[i].outputs->outputs_.front().target);
  }
  // The test seam's simulated end of the process: from then on nothing changes on disk.
  bool crashed = false;
  std::vector<bool> durable(n, false);
  auto live = [&](std::size_t i) {
    return !crashed && entries[i].status.ok() && entries[i].outputs->size() > 0;
  };
  auto fail = [&](std::size_t i, Status s, std::size_t item) {
    s.item = static_cast<std::int32_t>(item);
    entries[i].status = s;
  };
  auto step = [&]() {
    if (!detail::ChargeCommitStep()) crashed = true;
    return !crashed;
  };
  auto rename = [&](std::size_t i, std::size_t k) {
    const Status s = entries[i].outputs->Rename(k);
    if (s) return true;
    if (s.systemError == 0) crashed = true;  // Rename's own charge of the seam
    fail(i, s, k);
    return false;
  };
  // Flushes each folder that `touched` names once; an entry in a folder whose flush failed is
  // failed, as what it did there is not known to be on disk. `last`: the step after which the
  // touched entries are complete.
  // Entries on a file system in memory, where there is nothing to flush.
  std::vector<bool> inMemory(n, false);
  auto syncFolders = [&](const std::vector<bool>& touched, bool last) {
    if (crashed) return;
    std::vector<const fs::path*> folders;
    for (std::size_t i = 0; i < n; ++i) {
      if (!touched[i]) continue;
      if (inMemory[i]) {
        if (last && live(i)) durable[i] = true;
        continue;
      }
      const bool seen = std::any_of(folders.begin(), folders.end(),
                                    [&](const fs::path* f) { return *f == folderOf[i]; });
      if (!seen) folders.push_back(&folderOf[i]);
    }
    for (const fs::path* folder : folders) {
      const Status s = detail::SyncFolder(*folder);
      for (std::size_t i = 0; i < n; ++i) {
        if (!touched[i] || !live(i) || folderOf[i] != *folder) continue;
        if (!s) entries[i].status = s;
        if (s && last) durable[i] = true;
      }
    }
  };

  // 0. Every temporary's data on disk. Writing each out began when it was written; here it is
  // waited for, with one flush of each file system that can report every file's errors from it
  // (through the handle opened first, which has seen them all), else file by file.
  struct FileSystem {
    std::uint64_t device = 0;
    detail::Durability how = detail::Durability::kEachFile;
    std::intptr_t oldest = -1;
    std::uint64_t opened = 0;
    Status result;
  };
  std::vector<FileSystem> fileSystems;
  std::vector<std::pair<const fs::path*, std::size_t>> folderFileSystem;
  constexpr std::size_t kNoFileSystem = static_cast<std::size_t>(-1);  // nothing left open
  std::vector<std::size_t> fileSystemOf(n, kNoFileSystem);
  for (std::size_t i = 0; i < n; ++i) {
    if (!live(i)) continue;
    for (PendingOutputs::Output& o : entries[i].outputs->outputs_) {
      if (o.handle < 0) continue;
      auto known = std::find_if(folderFileSystem.begin(), folderFileSystem.end(),
                                [&](const auto& f) { return *f.first == folderOf[i]; });
      if (known == folderFileSystem.end()) {
        FileSystem f;
        f.how = detail::DurabilityOf(o.handle, f.device);
        if (g_groupFlushEachFile.load()) f.how = detail::Durability::kEachFile;
        auto same = std::find_if(fileSystems.begin(), fileSystems.end(), [&](const FileSystem& g) {
          return g.device == f.device && g.how == f.how;
        });
        if (same == fileSystems.end()) {
          fileSystems.push_back(f);
          same = fileSystems.end() - 1;
        }
        folderFileSystem.emplace_back(&folderOf[i],
                                      static_cast<std::size_t>(same - fileSystems.begin()));
        known = folderFileSystem.end() - 1;
      }
      fileSystemOf[i] = known->second;
      FileSystem& f = fileSystems[known->second];
      if (f.oldest < 0 || o.opened < f.opened) {
        f.oldest = o.handle;
        f.opened = o.opened;
      }
      break;  // the rest of the entry is in the same folder
    }
  }
  // The oldest handle of a file system is found among each entry's first open files; any other
  // handle of the group is younger than the first open one of its own entry.
  for (FileSystem& f : fileSystems) {
    if (f.how == detail::Durability::kFileSystemSync) f.result = detail::SyncFileSystem(f.oldest);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!live(i)) continue;
    PendingOutputs& o = *entries[i].outputs;
    if (fileSystemOf[i] == kNoFileSystem) continue;
    const FileSystem& f = fileSystems[fileSystemOf[i]];
    inMemory[i] = f.how == detail::Durability::kNone;
    Status result = f.result;
    const bool eachFile = f.how == detail::Durability::kEachFile;
    for (PendingOutputs::Output& out : o.outputs_) {
      if (out.flushLater && eachFile && result.ok())
        result = detail::FlushClosedFile(out.temporary);
      out.flushLater = false;
      if (out.handle < 0) continue;
      detail::TempFile file{out.temporary, out.handle};
      out.handle = -1;
      --o.open_;
      const Status closed = detail::CloseTemporary(file, eachFile && result.ok());
      if (result.ok() && !closed) result = closed;
    }
    if (!result) entries[i].status = result;
  }
  // 1. The old runs that are replaced stop counting, durably, before any of their files change.
  std::vector<bool> touched(n, false);
  for (std::size_t i = 0; i < n && !crashed; ++i) {
    PendingOutputs& o = *entries[i].outputs;
    if (!live(i) || !entries[i].run || !o.TargetMayExist(0)) continue;
    std::error_code ec;
    const auto type = fs::symlink_status(o.outputs_.front().target, ec).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none) continue;
    if (!step()) break;
    if (Status s = detail::RemovePath(o.outputs_.front().target); !s) {
      fail(i, s, 0);
      continue;
    }
    touched[i] = true;
  }
  syncFolders(touched, false);
  // 2. Every file but the runs' first ones, and the old runs' files past the new counts.
  std::fill(touched.begin(), touched.end(), false);
  for (std::size_t i = 0; i < n && !crashed; ++i) {
    Entry& e = entries[i];
    PendingOutputs& o = *e.outputs;
    if (!live(i)) continue;
    touched[i] = true;
    for (std::size_t k = e.run ? 1 : 0; k < o.size() && rename(i, k); ++k) {
    }
    // From the end, as in CommitRun.
    for (std::size_t k = e.run ? e.staleTail.size() : 0; k-- > 0 && live(i) && step();) {
      if (Status s = detail::RemovePath(e.staleTail[k]); !s) fail(i, s, o.size() + k);
    }
    if (!e.run && live(i)) o.committed_ = o.size();
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (entries[i].run) touched[i] = touched[i] && live(i);
  }
  std::vector<bool> filesOnly(n, false);
  for (std::size_t i = 0; i < n; ++i)
    filesOnly[i] = touched[i] && !entries[i].run;
  syncFolders(touched, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (filesOnly[i] && live(i)) durable[i] = true;
  }
  // 3. The runs' first files, which make them whole.
  std::fill(touched.begin(), touched.end(), false);
  for (std::size_t i = 0; i < n && !crashed; ++i) {
    if (!live(i) || !entries[i].run) continue;
    if (!rename(i, 0)) continue;
    entries[i].outputs->committed_ = entries[i].outputs->size();
    touched[i] = true;
  }
  syncFolders(touched, true);

  std::vector<Status> results;
  results.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = entries[i];
    // Only what is on disk with its folder counts as done.
    if (e.status.ok() && e.outputs->size() > 0 && !durable[i]) {
      e.status = Status::Fail(FormatError::kRenameFailed);
    }
    results.push_back(e.status);
    e.outputs->Discard();  // the temporaries of whatever was not committed
  }
  return results;
}

Status WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  PendingOutputs pending;
  if (Status s = pending.Add(path, bytes); !s) return s;
  return pending.Commit();
}

}  // namespace tessel
