// The platform-independent part of file_io: pending outputs and the order in which a run is put
// in place. The platform layers (file_io_posix.cpp, file_io_win.cpp) do the file operations.
#include "formats/file_io.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <system_error>

#include "formats/file_io_internal.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::atomic<std::int64_t> g_writeBudget{-1};
std::atomic<std::int64_t> g_commitSteps{-1};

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

// Feeds an output's bytes to its temporary.
class TemporarySink final : public OutputSink {
 public:
  explicit TemporarySink(detail::TempFile& file) : file_(file) {}
  Status Write(std::span<const std::uint8_t> bytes) override {
    return detail::WriteTemporary(file_, bytes);
  }

 private:
  detail::TempFile& file_;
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

Status FileError(FormatError e, int err) {
  Status s = Status::Fail(e);
  s.systemError = err;
  return s;
}

fs::path TemporaryName(const fs::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}() ^ (CurrentProcessId() << 32)};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%.*s%llu-%016llx",
                static_cast<int>(kTemporaryMarker.size()), kTemporaryMarker.data(),
                static_cast<unsigned long long>(CurrentProcessId()),
                static_cast<unsigned long long>(random()));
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

std::size_t RemoveStaleTemporaries(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const std::uint64_t self = detail::CurrentProcessId();
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::uint64_t pid = 0;
    if (!ParseTemporaryName(it->path().filename(), pid)) continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    if (pid == self || detail::ProcessIsAlive(pid)) continue;
    if (detail::RemovePath(it->path()).ok()) ++removed;
  }
  return removed;
}

void SetWriteFaultAfterBytesForTesting(std::int64_t bytes) {
  g_writeBudget.store(bytes);
}

void SetCommitStepsForTesting(std::int64_t steps) {
  g_commitSteps.store(steps);
}

PendingOutputs::~PendingOutputs() {
  Discard();
}

Status PendingOutputs::Add(const fs::path& target, std::span<const std::uint8_t> bytes) {
  return Add(target, [bytes](OutputSink& sink) { return sink.Write(bytes); });
}

Status PendingOutputs::Add(const fs::path& target, const OutputWriter& write) {
  detail::TempFile file;
  if (Status s = detail::CreateTemporary(target, file); !s) return s;
  TemporarySink sink(file);
  Status s;
  try {
    outputs_.reserve(outputs_.size() + 1);
    s = write(sink);
  } catch (const std::bad_alloc&) {
    s = Status::Fail(FormatError::kOutOfMemory);
  }
  const Status closed = detail::CloseTemporary(file, s.ok() && mode_ == FlushMode::kEachFile);
  if (s.ok()) s = closed;
  if (!s) {
    detail::RemovePath(file.path);
    return s;
  }
  outputs_.push_back({target, file.path});
  return Status::Ok();
}

Status PendingOutputs::Flush() {
  if (mode_ == FlushMode::kEachFile) return Status::Ok();
  for (std::size_t k = committed_; k < outputs_.size(); ++k) {
    if (Status s = detail::FlushClosedFile(outputs_[k].temporary); !s) return s;
  }
  return Status::Ok();
}

Status PendingOutputs::Rename(std::size_t k) {
  if (!detail::ChargeCommitStep()) return Status::Fail(FormatError::kRenameFailed);
  return detail::RenameOver(outputs_[k].temporary, outputs_[k].target);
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
  const auto firstType = fs::symlink_status(outputs_.front().target, ec).type();
  if (firstType != fs::file_type::not_found && firstType != fs::file_type::none) {
    if (!detail::ChargeCommitStep()) return Status::Fail(FormatError::kRenameFailed);
    if (Status s = detail::RemovePath(outputs_.front().target); !s) return item(s, 0);
    if (Status s = detail::SyncFolder(folder); !s) return s;
  }
  // 2. The new files after the first, and the old run's files past the new count.
  for (std::size_t k = 1; k < outputs_.size(); ++k) {
    if (Status s = Rename(k); !s) return item(s, k);
  }
  for (std::size_t k = 0; k < staleTail.size(); ++k) {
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
    // Outputs renamed into place no longer have a temporary; removing a missing one is harmless.
    if (k >= committed_) detail::RemovePath(outputs_[k].temporary);
  }
  outputs_.clear();
  committed_ = 0;
}

Status WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  PendingOutputs pending;
  if (Status s = pending.Add(path, bytes); !s) return s;
  return pending.Commit();
}

}  // namespace tessel
