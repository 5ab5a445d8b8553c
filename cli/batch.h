// Converting a whole folder tree: every sprite (or every run) under a folder, mirrored under an
// output folder, on a pool of worker threads.
#pragma once

#include <filesystem>
#include <functional>

#include "cli/convert_job.h"
#include "cli/progress.h"

namespace tessel::cli {

struct BatchOptions {
  std::filesystem::path root;
  // Where the tree is mirrored; empty writes every output beside its input.
  std::filesystem::path outRoot;
  // kSpr converts every .spr file to a run, kBmpRun every run to an SPR file.
  InputKind from = InputKind::kSpr;
  // Worker threads; 0 uses every core.
  unsigned threads = 0;
  // Shared by every conversion; `savePalette` must be empty (one file cannot take every
  // sprite's palette).
  ConvertSettings settings;
  // Other work than a conversion over the same tree (`tessel-cli render -r`): when set, each
  // input found is named an output by `outputIn` (given the folder it goes to) and handed to
  // `job` instead of ConvertFile. `job` runs on several threads at once.
  std::function<std::filesystem::path(const std::filesystem::path& folder,
                                      const std::filesystem::path& input)>
      outputIn;
  std::function<ConvertResult(const std::filesystem::path& input,
                              const std::filesystem::path& output)>
      job;
};

// Converts every input under `options.root`. The workers start on the first folders while the
// rest of the tree is still being read. Symbolic links to folders are not followed (a link back
// up the tree would never end); links to files are converted like files. Every file's outcome
// goes to `reporter`, and so do folders that cannot be read and inputs whose output another
// input already claims ("a.spr" and "a.SPR" both make a_000.bmp …). The summary is the
// reporter's.
//
// The workers share one memory budget (MemoryLimit()): a conversion waits for its share rather
// than go over it. Once StopRequested(), no new file is started and the scan ends; the files in
// flight finish. Before its first file in an output folder the batch removes the temporaries
// that killed writers left there.
BatchSummary RunBatch(const BatchOptions& options, ProgressReporter& reporter);

}  // namespace tessel::cli
