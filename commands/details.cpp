#include "commands/details.h"

#include <string>

#include "commands/messages.h"

namespace tessel {
namespace {

std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

void AddMatchDetail(StatusText& text, const MatchReport& report) {
  if (!report.approximated()) return;
  text.Add(messages::kDetailApproximated, {{NumberText(report.coloursApproximated)},
                                           {NumberText(report.pixelsApproximated)},
                                           {DecimalText(report.largestDifference)}});
}

void AddJoinDetail(StatusText& text, const JoinReport& report, int fileBits) {
  if (report.converted) {
    text.Add(messages::kDetailConverted, {{NumberText(static_cast<unsigned>(fileBits))}});
  }
  AddMatchDetail(text, report.match);
  if (report.framesRecoloured > 0) {
    text.Add(messages::kDetailOthersRecoloured, {{NumberText(report.framesRecoloured)}});
  }
}

void AddFailureDetail(StatusText& text, const Status& status) {
  if (!TrueColourRefusalDetail(status).empty()) {
    text.Add(messages::kDetailTrueColourRefused, {{NumberText(status.fileBits)}});
  } else if (status.error == FormatError::kNeedsTooMuchMemory) {
    text.Add(messages::kDetailNeedsMemory,
             {{Ascii(ByteSize(status.needed))}, {Ascii(ByteSize(status.limit))}});
  }
}

}  // namespace tessel
