// What the platform layers of file_io share: the test fault budget and error statuses.
#pragma once

#include <cstddef>

#include "formats/error.h"

namespace tessel::detail {

// Takes `n` bytes from the test fault budget; false when the simulated disk is full, with `n`
// cut to what may still be written.
bool ChargeWrite(std::size_t& n);

Status FileError(FormatError e, int err);

}  // namespace tessel::detail
