// Writes a generated corpus of real-like sprites (bench/corpus.h) into a folder tree shaped like
// a game's sprite folders: most files in a few large folders, the rest in many small ones.
//
//   make_corpus FOLDER [COUNT] [SEED]     COUNT defaults to 10000
//
// Prints what the corpus holds. The same count and seed give the same files on every machine.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"

namespace fs = std::filesystem;

namespace {

// Shares of the files by folder: a monster folder with about half of them, the items, and then
// small folders (one per class and body of the player sprites, accessories, effects).
std::string FolderFor(std::mt19937_64& random) {
  const double u = static_cast<double>(random() >> 11) * 0x1.0p-53;
  if (u < 0.45) return "monster";
  if (u < 0.65) return "item";
  if (u < 0.75) return "accessory/male";
  if (u < 0.85) return "accessory/female";
  const int body = static_cast<int>(random() % 40);
  return (u < 0.93 ? "human/body/male/" : "human/body/female/") + std::to_string(body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [COUNT] [SEED]\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::mt19937_64 random(seed);
  std::mt19937_64 folders(seed + 1);
  tessel::bench::CorpusStats stats;
  for (std::size_t i = 0; i < count; ++i) {
    const tessel::bench::FileBytes bytes = tessel::bench::GenerateSpr(random, &stats);
    const fs::path folder = root / FolderFor(folders);
    fs::create_directories(folder);
    std::ofstream out(folder / ("sprite" + std::to_string(i) + ".spr"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write under %s\n", root.c_str());
      return 1;
    }
  }
  std::printf("%zu sprites, %zu frames (%zu 32-bit), %.1f MB\n", stats.files, stats.frames,
              stats.rgbFrames, static_cast<double>(stats.fileBytes) / 1e6);
  return 0;
}
