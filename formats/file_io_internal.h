// What the platform layers of file_io provide to the shared part (file_io.cpp), and what they
// share: the test fault budgets and error statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "formats/error.h"

namespace tessel::detail {

// Takes `n` bytes from the test fault budget; false when the simulated disk is full, with `n`
// cut to what may still be written.
bool ChargeWrite(std::size_t& n);

// Takes one step from the test commit budget; false once the simulated crash has happened.
bool ChargeCommitStep();

// Takes one flush from the test flush budget; false for the one flush that is to fail.
bool ChargeFlush();

Status FileError(FormatError e, int err);

// The name of a new temporary beside `target`: ".<name>.tessel-tmp-<pid>-<16 hex digits>".
std::filesystem::path TemporaryName(const std::filesystem::path& target);

// An open temporary file.
struct TempFile {
  std::filesystem::path path;
  std::intptr_t handle = -1;
};

// Creates a new temporary beside `target` (with TemporaryName, retrying on a clash). A new file
// gets the permissions the process gives new files; when `target` is an existing regular file
// (through a link too) its permission bits are copied, without setuid, setgid and sticky. Without
// `targetMayExist` (the caller knows it is absent) no old file is looked for.
Status CreateTemporary(const std::filesystem::path& target, TempFile& out,
                       bool targetMayExist = true);
// Writes all of `bytes`, charging the test fault budget. kWriteFailed with the error on failure.
Status WriteTemporary(TempFile& file, std::span<const std::uint8_t> bytes);
// Starts writing the file's data to disk without waiting for it (CloseTemporary with `flush`
// waits), so that the flushes of many files overlap.
void StartFlush(TempFile& file);
// How the data of the files on one file system is best made durable.
enum class Durability {
  kNone,            // a file system in memory (tmpfs): nothing survives a restart to flush
  kFileSystemSync,  // one flush of the whole file system, which reports the errors of every file
  kEachFile,        // a flush of each file
};
// How the file system holding the open file `handle` makes data durable; `device` receives an
// identity shared by the files on that file system.
Durability DurabilityOf(std::intptr_t handle, std::uint64_t& device);
// Flushes the whole file system holding the open file `handle` (kFileSystemSync), failing when
// any file on it failed to be written out since the handle was opened.
Status SyncFileSystem(std::intptr_t handle);
// Closes the file, flushing it to disk first when `flush`. The file stays on disk either way.
Status CloseTemporary(TempFile& file, bool flush);
// Flushes a closed file's data to disk.
Status FlushClosedFile(const std::filesystem::path& path);
// Renames `from` over `to`, replacing a file or link at `to` (never writing through it).
Status RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames `from` to `to` only if nothing is at `to`: kRenameFailed with EEXIST otherwise. Done
// in one step where the file system can (a fallback for those that cannot).
Status RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file or link; a missing one is no failure.
Status RemovePath(const std::filesystem::path& path);
// Flushes a folder's entries to disk so that renames and removals in it survive a power cut.
Status SyncFolder(const std::filesystem::path& folder);

std::uint64_t CurrentProcessId();
// False only when no process with that id runs (one we may not signal still counts as alive).
bool ProcessIsAlive(std::uint64_t pid);

}  // namespace tessel::detail
