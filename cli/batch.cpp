#include "cli/batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/interrupt.h"
#include "cli/memory_budget.h"
#include "formats/file_io.h"
#include "formats/limits.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

struct BatchJob {
  fs::path input;
  fs::path output;
  // What the output folder held before the batch wrote there.
  std::shared_ptr<const FolderListing> listing;
  // The output folder is on a file system in memory: nothing to flush, nothing to wait for.
  bool inMemory = false;
};

// Jobs by folder, handed out round-robin over the folders that still have some: creating and
// renaming files takes the folder's lock in the kernel, so workers that all write into one
// folder at a time wait for each other more than they work.
class JobQueue {
 public:
  std::size_t AddFolder() {
    std::lock_guard lock(mutex_);
    folders_.emplace_back();
    return folders_.size() - 1;
  }

  void Add(std::size_t folder, BatchJob job) {
    {
      std::lock_guard lock(mutex_);
      Folder& f = folders_[folder];
      if (f.next == f.jobs.size()) active_.push_back(folder);
      f.jobs.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // The next job; false once the queue is closed and empty.
  bool Next(BatchJob& job) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !active_.empty(); });
    if (active_.empty()) return false;
    cursor_ %= active_.size();
    Folder& f = folders_[active_[cursor_]];
    job = std::move(f.jobs[f.next++]);
    if (f.next == f.jobs.size()) {
      active_[cursor_] = active_.back();
      active_.pop_back();
      f.jobs = std::vector<BatchJob>();  // done with: release the paths
      f.next = 0;
    } else {
      ++cursor_;
    }
    return true;
  }

 private:
  struct Folder {
    std::vector<BatchJob> jobs;
    std::size_t next = 0;
  };
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Folder> folders_;
  std::vector<std::size_t> active_;  // folders with jobs left
  std::size_t cursor_ = 0;
  bool closed_ = false;
};

struct PendingFolder {
  fs::path path;      // as it is opened
  fs::path relative;  // below the root
};

bool IsInputFile(const fs::directory_entry& entry, InputKind from) {
  std::error_code ec;
  // Follows a link to a file; a dangling link is not an input.
  return KindOf(entry.path()) == from && entry.is_regular_file(ec);
}

class Scanner {
 public:
  Scanner(const BatchOptions& options, JobQueue& queue, ProgressReporter& reporter)
      : options_(options), queue_(queue), reporter_(reporter) {}

  void Run() {
    std::error_code ec;
    if (!fs::is_directory(options_.root, ec)) {
      reporter_.Problem(options_.root, "not a folder");
      return;
    }
    std::vector<PendingFolder> pending = {{options_.root, {}}};
    while (!pending.empty() && !StopRequested()) {
      PendingFolder folder = std::move(pending.back());
      pending.pop_back();
      Scan(folder, pending);
    }
  }

 private:
  void Scan(const PendingFolder& folder, std::vector<PendingFolder>& pending) {
    const fs::path outFolder =
        (options_.outRoot.empty() ? options_.root : options_.outRoot) / folder.relative;
    std::size_t slot = 0;
    bool hasSlot = false;
    std::error_code ec;
    fs::directory_iterator it(folder.path, ec);
    for (; !ec && it != fs::directory_iterator() && !StopRequested(); it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code typeError;
      if (!entry.is_symlink(typeError) && entry.is_directory(typeError)) {
        pending.push_back({entry.path(), folder.relative / entry.path().filename()});
        continue;
      }
      if (!IsInputFile(entry, options_.from)) continue;
      BatchJob job{entry.path(),
                   options_.outputIn ? options_.outputIn(outFolder, entry.path())
                                     : OutputIn(outFolder, entry.path(), options_.from),
                   nullptr, false};
      // Converting both at once would mix two sprites' frames in one run. The outputs of two
      // folders never meet, so the claims of one folder are all that need comparing.
      auto [at, fresh] = claimed_.emplace(job.output.native(), job.input);
      if (!fresh) {
        reporter_.Problem(job.input, "same output as " + Display(at->second) + ", not converted");
        continue;
      }
      if (!hasSlot) {
        slot = queue_.AddFolder();
        hasSlot = true;
        // Temporaries of earlier batches that were killed; never those of a batch still running.
        // The same pass lists what is there, which the conversions ask instead of the disk.
        auto listing = std::make_shared<FolderListing>();
        RemoveStaleTemporaries(outFolder, listing.get());
        listing_ = std::move(listing);
        inMemory_ = IsInMemoryFolder(outFolder);
      }
      job.listing = listing_;
      job.inMemory = inMemory_;
      reporter_.Expect(1);
      queue_.Add(slot, std::move(job));
    }
    claimed_.clear();
    listing_.reset();
    if (ec) reporter_.Problem(folder.path, "cannot read the folder: " + ec.message());
  }

  const BatchOptions& options_;
  JobQueue& queue_;
  ProgressReporter& reporter_;
  std::unordered_map<fs::path::string_type, fs::path> claimed_;
  std::shared_ptr<const FolderListing> listing_;
  bool inMemory_ = false;
};

// Conversions whose outputs are written, put in place in groups by a thread of its own: one
// flush pass over the group's files and a few flushes of each folder per group, instead of a
// flush of the file and two of its folder for every output. A conversion is reported only once
// its group is on disk, so a file reported converted survives a crash.
class GroupCommitter {
 public:
  // `workers` write temporaries meanwhile, each holding some open.
  GroupCommitter(ProgressReporter& reporter, unsigned workers)
      : reporter_(reporter),
        maxWaitingFiles_(WaitingFilesFor(workers)),
        groupFiles_(std::max<std::size_t>(16, maxWaitingFiles_ / 4)),
        thread_([this] { Run(); }) {}
  ~GroupCommitter() { Finish(); }

  // Hands over a conversion whose outputs wait in `staged`; waits while many others do.
  void Add(BatchJob job, ConvertResult result, StagedOutputs staged) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return group_.files() < maxWaitingFiles_; });
    if (waiting_.empty()) oldest_ = Clock::now();
    if (staged.run) {
      group_.AddRun(std::move(staged.outputs), std::move(staged.staleTail));
    } else {
      group_.AddFiles(std::move(staged.outputs));
    }
    waiting_.push_back({std::move(job), std::move(result)});
    if (group_.files() >= groupFiles_) ready_.notify_one();
  }

  // Commits what is left; nothing may be added afterwards.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
      closing_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

 private:
  using Clock = std::chrono::steady_clock;
  // A group is committed once it holds groupFiles_ files or its first conversion has waited
  // this long, whichever comes first.
  static constexpr std::chrono::milliseconds kGroupAge{200};

  // Workers wait beyond this many files: temporaries are cheap, but each holds a handle until
  // its flush, and the workers and the readers need some of their own.
  static std::size_t WaitingFilesFor(unsigned workers) {
    const std::size_t limit = OpenFileLimit();
    const std::size_t others = 64 + std::size_t{workers} * (kMaxOpenPerOutputs + 4);
    return std::clamp<std::size_t>(limit > others ? (limit - others) / 2 : 0, 16, 2048);
  }

  struct Waiting {
    BatchJob job;  // keeps the listing that the outputs were written against
    ConvertResult result;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (waiting_.empty()) {
        ready_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
      }
      ready_.wait_until(lock, oldest_ + kGroupAge,
                        [&] { return closing_ || group_.files() >= groupFiles_; });
      CommitGroup group;
      std::swap(group, group_);
      std::vector<Waiting> waiting;
      waiting.swap(waiting_);
      room_.notify_all();
      lock.unlock();
      const std::vector<Status> statuses = group.Commit();
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        ConvertResult& result = waiting[i].result;
        if (!statuses[i]) result = {Outcome::kFailed, Describe(statuses[i]), 0, {}};
        reporter_.Finished(waiting[i].job.input, waiting[i].job.output, result);
      }
      waiting.clear();  // the listings go before the lock is taken again
      lock.lock();
    }
  }

  ProgressReporter& reporter_;
  const std::size_t maxWaitingFiles_;
  const std::size_t groupFiles_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  CommitGroup group_;
  std::vector<Waiting> waiting_;
  Clock::time_point oldest_{};
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace

BatchSummary RunBatch(const BatchOptions& options, ProgressReporter& reporter) {
  const unsigned threads =
      std::max(1u, options.threads != 0 ? options.threads : std::thread::hardware_concurrency());
  JobQueue queue;
  MemoryBudget budget(MemoryLimit());
  GroupCommitter committer(reporter, threads);
  auto work = [&] {
    BatchJob job;
    // After a stop request the queue is drained without converting: the files in flight finish,
    // no new one starts.
    while (queue.Next(job)) {
      StagedOutputs staged;
      staged.listing = job.listing.get();
      ConvertResult result = StopRequested() ? ConvertResult{Outcome::kStopped, {}, 0, {}}
                             : options.job   ? options.job(job.input, job.output)
                                             : ConvertFile(job.input, options.from, job.output,
                                                           options.settings, &budget, &staged);
      if (result.outcome == Outcome::kConverted && staged.outputs != nullptr && !job.inMemory) {
        committer.Add(std::move(job), std::move(result), std::move(staged));
      } else {
        if (staged.outputs != nullptr) {
          // In memory each worker puts its own outputs in place: a group would only queue them
          // behind one thread.
          CommitGroup alone;
          if (staged.run) {
            alone.AddRun(std::move(staged.outputs), std::move(staged.staleTail));
          } else {
            alone.AddFiles(std::move(staged.outputs));
          }
          if (const Status s = alone.Commit().front(); !s) {
            result = {Outcome::kFailed, Describe(s), 0, {}};
          }
        }
        reporter.Finished(job.input, job.output, result);
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    try {
      for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the ones that started share the work.
    }
    // This thread reads the tree while the others convert, then joins them.
    try {
      Scanner(options, queue, reporter).Run();
    } catch (const std::exception& e) {
      reporter.Problem(options.root, std::string("cannot read the folder tree: ") + e.what());
    }
    reporter.ScanFinished();
    queue.Close();
    work();
  }
  committer.Finish();
  reporter.Done();
  return reporter.summary();
}

}  // namespace tessel::cli
