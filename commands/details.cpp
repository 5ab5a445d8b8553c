/*
 * Appends pieces to a status line the caller has begun, each only when its report has something to
 * tell.
 */
#include "commands/details.h"

#include <string>

#include "commands/messages.h"

namespace tessel {
namespace {

// Widens char by char, which holds only for ASCII: a UTF-8 character of several bytes would come
// out as several wrong ones.
std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

void AddMatchDetail(StatusPieces& line, const MatchReport& report) {
  if (!report.approximated()) return;
  line.push_back({messages::kDetailApproximated,
                  {NumberText(report.coloursApproximated), NumberText(report.pixelsApproximated),
                   DecimalText(report.largestDifference)}});
}

void AddJoinDetail(StatusPieces& line, const JoinReport& report, int fileBits) {
  if (report.converted) {
    line.push_back({messages::kDetailConverted, {NumberText(fileBits)}});
  }
  // Needs no test here, as it adds nothing when no colour was approximated.
  AddMatchDetail(line, report.match);
  if (report.framesRecoloured > 0) {
    line.push_back({messages::kDetailOthersRecoloured, {NumberText(report.framesRecoloured)}});
  }
}

void AddFailureDetail(StatusPieces& line, const Status& status) {
  // Tested first, so a refusal adds one detail at most.
  if (!TrueColourRefusalDetail(status).empty()) {
    line.push_back({messages::kDetailTrueColourRefused, {NumberText(status.fileBits)}});
  } else if (status.error == FormatError::kNeedsTooMuchMemory) {
    line.push_back({messages::kDetailNeedsMemory,
                    {Ascii(ByteSize(status.needed)), Ascii(ByteSize(status.limit))}});
  }
}

}  // namespace tessel
