/*
 * Stands in for the main window in command tests and builds, in memory, the small files those
 * tests load. Questions and file requests are recorded and then answered from queues the test
 * filled beforehand; an empty queue fails the test but still returns a fallback, so the command
 * can run to its end. Status texts and frame changes are recorded in the order they arrive, and
 * showing a frame also sets the commands' m_current. The PrintTo functions make mismatches in
 * these records readable.
 */
#include "fake_window.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace tessel::test {

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate is joined only with a low one right after it. An unpaired half falls
    // through to the three-byte branch, so a broken text still prints something.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // The increment consumes the low half. For example D83D DE00 gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // For example U+8AAD becomes E8 AA AD: the top 4 bits, then two groups of 6.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// GoogleTest finds this by the namespace of Call. The switch has no default, so a kind without a
// case prints nothing.
void PrintTo(const Call& call, std::ostream* os) {
  switch (call.kind) {
    case Call::kStatus:
      *os << "Status(\"" << Utf8(call.text) << "\")";
      break;
    case Call::kSetFrameCount:
      *os << "SetFrameCount(" << call.count << ", " << call.index << ")";
      break;
    case Call::kShowFrame:
      *os << "ShowFrame(" << call.index << ")";
      break;
    case Call::kQuestion:
      *os << "Question()";
      break;
    case Call::kTrueColourQuestion:
      *os << "TrueColour(" << call.count << ", " << (call.index != 0 ? "may keep" : "convert only")
          << ")";
      break;
    case Call::kFixQuestion:
      *os << "FixQuestion(\"" << Utf8(call.text) << "\")";
      break;
  }
}

std::optional<std::u16string> FakeWindow::RequestFile(const FileRequest& request) {
  // Requests go to a list of their own, not to calls, so tests can compare what the user saw
  // without listing the dialogs.
  requests.push_back(request);
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected file request";
    return std::nullopt;
  }
  auto answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

std::optional<FileChoice> FakeWindow::ChooseFile(const FileRequest& request) {
  std::optional<std::u16string> path = RequestFile(request);
  std::size_t filter = 0;
  // Taken off the queue even when no path came back, so queued filters stay in step with the
  // requests. With none queued the first filter, 0, counts as chosen.
  if (!chosenFilters.empty()) {
    filter = chosenFilters.front();
    chosenFilters.pop_front();
  }
  if (!path) return std::nullopt;
  return FileChoice{std::move(*path), filter};
}

TrueColourAnswer FakeWindow::AskTrueColour(const TrueColourQuestion& question) {
  calls.push_back(Call::TrueColour(question.fileBits, question.mayKeep));
  if (trueColourAnswers.empty()) {
    ADD_FAILURE() << "unexpected question about a true-colour file";
    return {};
  }
  const TrueColourAnswer answer = trueColourAnswers.front();
  trueColourAnswers.pop_front();
  return answer;
}

SaveChangesAnswer FakeWindow::AskToSaveChanges() {
  calls.push_back(Call::Question());
  if (saveAnswers.empty()) {
    ADD_FAILURE() << "unexpected question whether to save";
    // Cancelling is the fallback, so an unplanned question does not let the command discard
    // frames.
    return SaveChangesAnswer::kCancel;
  }
  const SaveChangesAnswer answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

bool FakeWindow::AskToFixActionFile(const StatusPieces& warning) {
  calls.push_back(Call::FixQuestion(JoinedText(warning)));
  if (fixAnswers.empty()) {
    ADD_FAILURE() << "unexpected question whether to fix the action file";
    return false;
  }
  const bool answer = fixAnswers.front();
  fixAnswers.pop_front();
  return answer;
}

void FakeWindow::SetStatusText(std::u16string_view text) {
  calls.push_back(Call::Status(text));
  plainTexts_.emplace_back(text);
  // back() must be the entry this call has just added, so the text is stored before the piece is
  // made from it.
  statusLines.push_back({{plainTexts_.back(), {}}});
}

void FakeWindow::SetStatusPieces(const StatusPieces& pieces) {
  calls.push_back(Call::Status(JoinedText(pieces)));
  statusLines.push_back(pieces);
}

void FakeWindow::SetFrameCount(int count, int index) {
  // Records the index as passed, before it is limited below: a count of 4 with index 4 is logged
  // as such, while scrollPos and m_current become 3.
  calls.push_back(Call::Count(count, index));
  if (count > 0) {
    scrollMax = count - 1;
    scrollPos = std::min(index, count - 1);
    MakeCurrent(scrollPos);
  } else {
    // With no frames the scroll range is empty and m_current keeps its old value, since
    // MakeCurrent is not called.
    scrollMax = -1;
    scrollPos = -1;
  }
}

// Moves m_current without a range check and leaves scrollPos as it was.
void FakeWindow::ShowFrame(int index) {
  calls.push_back(Call::Show(index));
  MakeCurrent(index);
}

void FakeWindow::MakeCurrent(int index) {
  if (commands != nullptr) commands->m_current = index;
}

namespace {

// Low byte first; bits above the lowest 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutRgbaPalette(std::vector<std::uint8_t>& out, const Palette& palette) {
  for (const PaletteEntry& e : palette)
    out.insert(out.end(), {e.red, e.green, e.blue, e.fourth});
}

std::vector<std::uint8_t> BmpFile(int width, int height, int bits, const Palette* palette,
                                  std::uint8_t fill) {
  // BMP rows are padded to a multiple of 4 bytes: 2 pixels of 8 bits take 2 bytes and become 4, 3
  // pixels of 24 bits take 9 and become 12.
  const std::uint32_t stride = static_cast<std::uint32_t>((width * bits / 8 + 3) / 4 * 4);
  const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(height);
  // The two headers take 14 + 40 bytes, and a palette adds 256 entries of 4, so pixels start at 54
  // or 1078.
  const std::uint32_t offset = 54 + (palette != nullptr ? 1024 : 0);
  std::vector<std::uint8_t> out{'B', 'M'};
  Put32(out, offset + pixelBytes);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, 0);  // no compression
  Put32(out, pixelBytes);
  // Both resolutions, then the colours used and the important colours. Zero colours used means the
  // full 256 at 8 bits.
  for (int i = 0; i < 4; ++i)
    Put32(out, 0);
  if (palette != nullptr) {
    // BMP stores blue first, unlike PutRgbaPalette, and the entry's fourth byte is written as 0.
    for (const PaletteEntry& e : *palette)
      out.insert(out.end(), {e.blue, e.green, e.red, 0});
  }
  for (int y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < stride; ++x) {
      // Every pixel byte gets the fill and the padding stays 0. As all rows are equal, their order
      // in the file does not matter.
      out.push_back(x < static_cast<std::uint32_t>(width * bits / 8) ? fill : 0);
    }
  }
  return out;
}

}  // namespace

// Writes the signature, both frame counts, the 8-bit frames, the 32-bit ones and last the palette.
// Passing another two-character signature gives a file that fails to load.
std::vector<std::uint8_t> SprFile(int indexed, int rgb, const Palette& palette,
                                  const char* signature) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(signature[0]),
                                static_cast<std::uint8_t>(signature[1]), 0x00, 0x02};
  Put16(out, static_cast<std::uint32_t>(indexed));
  Put16(out, static_cast<std::uint32_t>(rgb));
  for (int i = 0; i < indexed; ++i) {
    Put16(out, 2);
    Put16(out, 2);
    // Frame 0 is filled with 1, frame 1 with 2, so tests can tell frames apart by their first
    // pixel. The cast wraps to 0 at frame 255.
    out.insert(out.end(), 4, static_cast<std::uint8_t>(i + 1));
  }
  for (int i = 0; i < rgb; ++i) {
    Put16(out, 1);
    Put16(out, 1);
    out.insert(out.end(), {0x01, 0x10, 0x20, 0x30});
  }
  PutRgbaPalette(out, palette);
  return out;
}

std::vector<std::uint8_t> Bmp8File(int width, int height, std::uint8_t index,
                                   const Palette& palette) {
  return BmpFile(width, height, 8, &palette, index);
}

std::vector<std::uint8_t> Bmp24File(int width, int height) {
  return BmpFile(width, height, 24, nullptr, 0x40);
}

std::vector<std::uint8_t> RawPaletteFile(const Palette& palette) {
  std::vector<std::uint8_t> out;
  PutRgbaPalette(out, palette);
  return out;
}

}  // namespace tessel::test

namespace tessel {

// Sits in tessel rather than tessel::test because GoogleTest looks PrintTo up in the namespace of
// the printed type.
void PrintTo(const FileRequest& request, std::ostream* os) {
  *os << (request.kind == FileRequestKind::kOpen ? "open" : "save") << " ext=\""
      << test::Utf8(request.defaultExtension) << "\" filter=\"" << test::Utf8(request.filter)
      << "\" name=\"" << test::Utf8(request.initialName) << "\" flags=" << request.flags;
  for (const std::u16string& more : request.moreFilters)
    *os << " +\"" << test::Utf8(more) << "\"";
}

}  // namespace tessel
