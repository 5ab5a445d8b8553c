#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

struct PendingFolder {
  fs::path path;      // as it is opened
  fs::path relative;  // below the root
};

bool IsInputFile(const fs::directory_entry& entry, InputKind from) {
  std::error_code ec;
  // Follows a link to a file; a dangling link is not an input.
  return KindOf(entry.path()) == from && entry.is_regular_file(ec);
}

void ScanFolder(const PendingFolder& folder, const BatchOptions& options,
                std::vector<PendingFolder>& pending, std::vector<BatchJob>& jobs,
                ProgressReporter& reporter) {
  std::error_code ec;
  fs::directory_iterator it(folder.path, ec);
  const fs::path outFolder =
      (options.outRoot.empty() ? options.root : options.outRoot) / folder.relative;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code typeError;
    if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
      pending.push_back({entry.path(), folder.relative / entry.path().filename()});
    } else if (IsInputFile(entry, options.from)) {
      jobs.push_back({entry.path(), OutputIn(outFolder, entry.path(), options.from)});
    }
  }
  if (ec) reporter.Problem(folder.path, "cannot read the folder: " + ec.message());
}

}  // namespace

std::vector<BatchJob> PlanBatch(const BatchOptions& options, ProgressReporter& reporter) {
  std::vector<BatchJob> jobs;
  std::error_code ec;
  if (!fs::is_directory(options.root, ec)) {
    reporter.Problem(options.root, "not a folder");
    return jobs;
  }
  std::vector<PendingFolder> pending = {{options.root, {}}};
  while (!pending.empty()) {
    PendingFolder folder = std::move(pending.back());
    pending.pop_back();
    ScanFolder(folder, options, pending, jobs, reporter);
  }
  std::sort(jobs.begin(), jobs.end(),
            [](const BatchJob& a, const BatchJob& b) { return a.input < b.input; });

  // "a.spr" and "a.SPR" both become a_000.bmp …: converting both at once would interleave two
  // sprites' frames in one run. The first (in path order) keeps the output.
  std::map<fs::path, fs::path> claimed;
  std::vector<BatchJob> kept;
  kept.reserve(jobs.size());
  for (BatchJob& job : jobs) {
    auto [at, fresh] = claimed.emplace(job.output.lexically_normal(), job.input);
    if (fresh) {
      kept.push_back(std::move(job));
    } else {
      reporter.Problem(job.input, "same output as " + Display(at->second) + ", not converted");
    }
  }
  return kept;
}

namespace {

// The jobs in the order the workers take them: round-robin over the output folders. Creating
// and renaming files takes the folder's lock in the kernel, so workers that all write into one
// folder at a time wait for each other more than they work.
std::vector<std::size_t> InterleaveByFolder(const std::vector<BatchJob>& jobs) {
  std::map<fs::path, std::vector<std::size_t>> byFolder;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    byFolder[jobs[i].output.parent_path()].push_back(i);
  std::vector<std::size_t> order;
  order.reserve(jobs.size());
  for (std::size_t round = 0; order.size() < jobs.size(); ++round) {
    for (const auto& [folder, indices] : byFolder) {
      if (round < indices.size()) order.push_back(indices[round]);
    }
  }
  return order;
}

}  // namespace

BatchSummary RunBatch(const BatchOptions& options, ProgressReporter& reporter) {
  const std::vector<BatchJob> jobs = PlanBatch(options, reporter);
  const std::vector<std::size_t> order = InterleaveByFolder(jobs);
  unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  threads = std::clamp<unsigned>(threads, 1, std::max<std::size_t>(jobs.size(), 1));

  reporter.Start(jobs.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t n = next++; n < order.size(); n = next++) {
      const BatchJob& job = jobs[order[n]];
      const ConvertResult result =
          ConvertFile(job.input, options.from, job.output, options.settings);
      reporter.Finished(job.input, job.output, result);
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
    work();
  }
  reporter.Done();
  return reporter.summary();
}

}  // namespace tessel::cli
