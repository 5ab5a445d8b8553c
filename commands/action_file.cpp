/*
 * Tells whether the held action file needs saving by encoding it again and comparing the bytes
 * with those kept when it was taken or last written.
 */
#include "commands/action_file.h"

#include <utility>

namespace tessel {
namespace {

std::vector<std::uint8_t> Encoded(const ActFile& act) {
  std::vector<std::uint8_t> bytes;
  // A failed encoding counts as no bytes, never as a partial run.
  if (!EncodeAct(act, bytes).ok()) bytes.clear();
  return bytes;
}

}  // namespace

void ActionFileSlot::Take(ActFile file, std::u16string path) {
  // Encoded before the next line moves `file` away.
  written = Encoded(file);
  act = std::move(file);
  location = std::move(path);
  ++generation;
}

void ActionFileSlot::Clear() {
  act.reset();
  location.clear();
  written.clear();
  ++generation;
}

bool ActionFileSlot::Unsaved() const {
  return act.has_value() && Encoded(*act) != written;
}

void ActionFileSlot::MarkWritten(std::u16string path) {
  if (act) written = Encoded(*act);
  location = std::move(path);
}

}  // namespace tessel
