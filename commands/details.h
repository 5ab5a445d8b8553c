// The details that follow a command's status text: what matching, converting and imposing did,
// and why a file was refused.
#pragma once

#include <cstdint>

#include "commands/status_text.h"
#include "formats/error.h"
#include "formats/frame_join.h"
#include "formats/palette_match.h"

namespace tessel {

// Colours approximated, their pixels and the largest difference; nothing when none was.
void AddMatchDetail(StatusPieces& line, const MatchReport& report);
// What joining a frame did: a conversion, approximated colours, other frames recoloured.
// `fileBits`: the depth of the file joined (24, or 32 with alpha).
void AddJoinDetail(StatusPieces& line, const JoinReport& report, int fileBits);
// Why a file was refused, where the status says more than the command's text: a true-colour file
// refused by 8-bit frames, a file over the memory limit. Nothing for other failures.
void AddFailureDetail(StatusPieces& line, const Status& status);

}  // namespace tessel
