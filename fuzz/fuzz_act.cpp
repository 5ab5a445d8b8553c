// Decodes any input as an action file; whatever decodes must encode to the very same bytes, and
// the index fix-ups and checks must run on it without fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "formats/act.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessel;
  const std::span<const std::uint8_t> bytes(data, size);
  ActFile act;
  if (!DecodeAct(bytes, act).ok()) return 0;
  std::vector<std::uint8_t> encoded;
  if (!EncodeAct(act, encoded).ok()) std::abort();
  if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), bytes.begin())) {
    std::abort();
  }
  const ActImageUse use = CheckActImages(act, 3, 1);
  if (use.highestIndexed < -1 || use.highestRgba < -1) std::abort();
  ShiftAfterDelete(act, {ActImageType::kIndexed, 1});
  ShiftAfterInsert(act, {ActImageType::kRgba, 0});
  for (std::size_t a = 0; a < act.actions.size(); ++a) {
    if (!(FrameMilliseconds(act, a) > 0)) std::abort();
  }
  return 0;
}
