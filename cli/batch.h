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
  // kSpr converts every .spr file to a run (in the format `outputIn` names, BMP without it),
  // kRun every run of any format to an SPR file.
  InputKind from = InputKind::kSpr;
  // Worker threads; 0 uses every core.
  unsigned threads = 0;
  // Shared by every conversion; `savePalette` must be empty (one file cannot take every
  // sprite's palette).
  ConvertSettings settings;
  // When set, each input found is named its output by `outputIn` (given the folder it goes to)
  // instead of OutputIn: the run format of `--to png`, or other work than a conversion
  // (`tessel-cli render -r`). When `job` is set, it takes each input and output instead of
  // ConvertFile; it runs on several threads at once.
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
