// The action file the document holds beside its frames: read when the sprite is opened with an
// .act of the same name beside it, or opened on its own. It is written beside the sprite when
// the sprite is saved, and only then, so that the two files on disk always belong together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/act.h"

namespace tessel {

struct ActionFileSlot {
  std::optional<ActFile> act;  // none while the document has no action file
  // The file it was read from or last written to.
  std::u16string location;
  // The bytes `act` had then, in the writer's layout; the file is unsaved while they differ.
  std::vector<std::uint8_t> written;
  // Changes whenever another file is taken or the slot is cleared, so that an edit made on one
  // action file never touches another.
  std::uint64_t generation = 0;

  bool Held() const { return act.has_value(); }
  // Takes a file just read from `path`.
  void Take(ActFile file, std::u16string path);
  void Clear();
  // True while the held file differs from what was read or last written.
  bool Unsaved() const;
  // After writing the held file to `path`.
  void MarkWritten(std::u16string path);
};

}  // namespace tessel
