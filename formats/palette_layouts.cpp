// Reading and writing the palette layouts listed in palette_file.h. Binary layouts go through the
// ByteReader; text layouts are split into lines and numbers without ever looking past the bytes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/names.h"
#include "formats/palette_file.h"

namespace tessel {
namespace {

// "EDGE PAL" and its terminating zero. Only these nine bytes identify the layout; the byte after
// them is written as 0 and ignored on reading.
constexpr std::array<std::uint8_t, 9> kEdgeSignature = {'E', 'D', 'G', 'E', ' ',
                                                        'P', 'A', 'L', '\0'};
constexpr std::size_t kEdgeHeaderSize = 10;
constexpr std::size_t kActSize = 768;
constexpr std::size_t kActWithCountSize = 772;
constexpr std::uint16_t kRiffPaletteVersion = 0x0300;
constexpr std::size_t kMaxColours = 256;

constexpr std::array<PaletteFormat, 6> kFormats = {{
    {PaletteKind::kRaw, "raw", u".pal"},
    {PaletteKind::kEdge, "EDGE", u".pal"},
    {PaletteKind::kJasc, "JASC-PAL", u".pal"},
    {PaletteKind::kGimp, "GIMP", u".gpl"},
    {PaletteKind::kAct, "Photoshop", u".act"},
    {PaletteKind::kRiff, "RIFF", u".pal"},
}};

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

bool IsRiffPalette(std::span<const std::uint8_t> bytes) {
  return StartsWith(bytes, "RIFF") && bytes.size() >= 12 && StartsWith(bytes.subspan(8), "PAL ");
}

// The text of a text layout, without a UTF-8 byte order mark.
std::string_view TextOf(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

// Lines split at "\n"; a "\r" before it is trimmed with the other blanks.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  bool Next(std::string_view& line) {
    if (done_) return false;
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
      line = rest_;
      done_ = true;
    } else {
      line = rest_.substr(0, end);
      rest_.remove_prefix(end + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Reads whitespace-separated decimal numbers from the front of `s`.
bool NextNumber(std::string_view& s, unsigned& value) {
  s = Trim(s);
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, value);
  if (ec != std::errc() || (ptr != end && !IsSpace(*ptr))) return false;
  s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
  return true;
}

// "red green blue" with each in 0..255; `rest` gets what follows (a name, an alpha).
bool ParseColour(std::string_view line, PaletteEntry& entry, std::string_view& rest) {
  unsigned rgb[3] = {0, 0, 0};
  for (unsigned& v : rgb) {
    if (!NextNumber(line, v) || v > 255) return false;
  }
  entry = {static_cast<std::uint8_t>(rgb[2]), static_cast<std::uint8_t>(rgb[1]),
           static_cast<std::uint8_t>(rgb[0]), 0};
  rest = Trim(line);
  return true;
}

Status DecodeJasc(std::string_view text, Palette& out) {
  Lines lines(text);
  std::string_view line;
  unsigned count = 0;
  lines.Next(line);  // the signature
  if (!lines.Next(line) || !lines.Next(line)) return Status::Fail(FormatError::kPaletteTooShort);
  // The version line before it is "0100" in every file seen; it decides nothing here.
  if (!NextNumber(line, count) || !Trim(line).empty())
    return Status::Fail(FormatError::kBadPalette);
  if (count > kMaxColours) return Status::Fail(FormatError::kTooManyColours);
  Palette palette{};
  for (unsigned i = 0; i < count; ++i) {
    do {
      if (!lines.Next(line)) return Status::Fail(FormatError::kPaletteTooShort);
    } while (Trim(line).empty());  // blank lines hold no colour
    std::string_view rest;
    // Some editors add a fourth number, the colour's alpha, which a palette here has no use for.
    unsigned alpha = 0;
    if (!ParseColour(line, palette[i], rest) || (!rest.empty() && !NextNumber(rest, alpha)) ||
        !Trim(rest).empty()) {
      return Status::Fail(FormatError::kBadPalette);
    }
  }
  while (lines.Next(line)) {
    if (!Trim(line).empty()) return Status::Fail(FormatError::kBadPalette);  // more than it said
  }
  out = palette;
  return Status::Ok();
}

Status DecodeGimp(std::string_view text, Palette& out) {
  Lines lines(text);
  std::string_view line;
  lines.Next(line);  // the signature
  Palette palette{};
  std::size_t count = 0;
  while (lines.Next(line)) {
    line = Trim(line);
    if (line.empty() || line.front() == '#' || line.starts_with("Name:") ||
        line.starts_with("Columns:")) {
      continue;
    }
    PaletteEntry entry;
    std::string_view name;
    if (!ParseColour(line, entry, name)) return Status::Fail(FormatError::kBadPalette);
    if (count == kMaxColours) return Status::Fail(FormatError::kTooManyColours);
    palette[count++] = entry;
  }
  out = palette;
  return Status::Ok();
}

Status DecodeEdge(ByteReader& in, Palette& out) {
  if (!in.has(kEdgeHeaderSize + 256 * 3)) return Status::Fail(FormatError::kPaletteTooShort);
  in.Skip(kEdgeHeaderSize);
  for (PaletteEntry& entry : out) {
    in.ReadU8(entry.red);
    in.ReadU8(entry.green);
    in.ReadU8(entry.blue);
    entry.fourth = 0;
  }
  return Status::Ok();
}

std::uint16_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

Status DecodeAct(std::span<const std::uint8_t> bytes, Palette& out) {
  std::size_t count = 256;
  if (bytes.size() == kActWithCountSize) {
    // Photoshop writes the number of colours in use; 0 says nothing, so all 256 are read.
    const std::uint16_t inUse = BigEndian16(bytes, kActSize);
    if (inUse > kMaxColours) return Status::Fail(FormatError::kTooManyColours);
    if (inUse != 0) count = inUse;
  }
  Palette palette{};
  for (std::size_t i = 0; i < count; ++i) {
    palette[i] = {bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i], 0};
  }
  out = palette;
  return Status::Ok();
}

Status DecodeRiff(std::span<const std::uint8_t> bytes, Palette& out) {
  ByteReader in(bytes);
  in.Skip(12);  // "RIFF", its size (not trusted: chunks end where the file does), "PAL "
  for (;;) {
    std::span<const std::uint8_t> id;
    std::uint32_t size = 0;
    if (!in.Take(4, id) || !in.ReadU32(size)) return Status::Fail(FormatError::kPaletteTooShort);
    if (!StartsWith(id, "data")) {
      if (!in.Skip(size) || !in.Skip(size % 2)) {
        return Status::Fail(FormatError::kPaletteTooShort);
      }
      continue;
    }
    std::uint16_t version = 0;
    std::uint16_t count = 0;
    if (size < 4 || !in.ReadU16(version) || !in.ReadU16(count)) {
      return Status::Fail(FormatError::kPaletteTooShort);
    }
    if (count > kMaxColours) return Status::Fail(FormatError::kTooManyColours);
    if (size - 4 < std::uint32_t{count} * 4u) return Status::Fail(FormatError::kBadPalette);
    Palette palette{};
    for (std::size_t i = 0; i < count; ++i) {
      PaletteEntry& e = palette[i];
      if (!in.ReadU8(e.red) || !in.ReadU8(e.green) || !in.ReadU8(e.blue) || !in.ReadU8(e.fourth)) {
        return Status::Fail(FormatError::kPaletteTooShort);
      }
    }
    out = palette;
    return Status::Ok();
  }
}

void PutText(ByteWriter& w, std::string_view text) {
  for (char c : text)
    w.PutU8(static_cast<std::uint8_t>(c));
}

void PutLine(ByteWriter& w, const char* format, unsigned a, unsigned b, unsigned c, unsigned d,
             const char* end) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, format, a, b, c, d);
  PutText(w, std::string_view(line, static_cast<std::size_t>(std::max(n, 0))));
  PutText(w, end);
}

// A name on one line: no control characters, which would start another line or hide text.
std::string OneLine(std::string_view name) {
  std::string s;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) s.push_back(c);
  }
  return s;
}

}  // namespace

std::span<const PaletteFormat> PaletteFormats() {
  return kFormats;
}

std::optional<PaletteKind> PaletteKindForSuffix(const std::filesystem::path& path) {
  for (const PaletteFormat& f : kFormats) {
    if (HasSuffixIgnoringAsciiCase(path, f.suffix)) return f.kind;
  }
  return std::nullopt;
}

Status DecodePalette(std::span<const std::uint8_t> bytes, Palette& out, PaletteKind* kind) {
  const std::string_view text = TextOf(bytes);
  Palette palette{};
  PaletteKind found = PaletteKind::kRaw;
  Status s;
  if (StartsWith(bytes, std::string_view(reinterpret_cast<const char*>(kEdgeSignature.data()),
                                         kEdgeSignature.size()))) {
    found = PaletteKind::kEdge;
    ByteReader in(bytes);
    s = DecodeEdge(in, palette);
  } else if (text.starts_with("JASC-PAL")) {
    found = PaletteKind::kJasc;
    s = DecodeJasc(text, palette);
  } else if (text.starts_with("GIMP Palette")) {
    found = PaletteKind::kGimp;
    s = DecodeGimp(text, palette);
  } else if (IsRiffPalette(bytes)) {
    found = PaletteKind::kRiff;
    s = DecodeRiff(bytes, palette);
  } else if (bytes.size() == kActSize || bytes.size() == kActWithCountSize) {
    found = PaletteKind::kAct;
    s = DecodeAct(bytes, palette);
  } else if (bytes.size() < kRawPaletteFileSize) {
    s = Status::Fail(FormatError::kPaletteTooShort);
  } else {
    // Anything beyond the 256 entries (the game ships 1028-byte files) is not palette data.
    ByteReader in(bytes);
    for (PaletteEntry& entry : palette) {
      in.ReadU8(entry.red);
      in.ReadU8(entry.green);
      in.ReadU8(entry.blue);
      in.ReadU8(entry.fourth);
    }
  }
  if (!s) return s;
  out = palette;
  if (kind != nullptr) *kind = found;
  return Status::Ok();
}

std::vector<std::uint8_t> EncodePalette(const Palette& palette, PaletteKind kind,
                                        std::string_view name) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kind == PaletteKind::kGimp || kind == PaletteKind::kJasc ? 6144 : 1048);
  ByteWriter w(bytes);
  switch (kind) {
    case PaletteKind::kRaw:
    case PaletteKind::kEdge:
      if (kind == PaletteKind::kEdge) {
        w.PutBytes(kEdgeSignature);
        w.PutU8(0);
      }
      for (const PaletteEntry& e : palette) {
        w.PutU8(e.red);
        w.PutU8(e.green);
        w.PutU8(e.blue);
        if (kind == PaletteKind::kRaw) w.PutU8(e.fourth);
      }
      break;
    case PaletteKind::kJasc:
      // As Paint Shop Pro writes it, with CR LF line ends.
      PutText(w, "JASC-PAL\r\n0100\r\n256\r\n");
      for (const PaletteEntry& e : palette)
        PutLine(w, "%u %u %u", e.red, e.green, e.blue, 0, "\r\n");
      break;
    case PaletteKind::kGimp: {
      PutText(w, "GIMP Palette\nName: ");
      PutText(w, OneLine(name));
      PutText(w, "\nColumns: 16\n#\n");
      unsigned i = 0;
      for (const PaletteEntry& e : palette)
        PutLine(w, "%3u %3u %3u\tIndex %u", e.red, e.green, e.blue, i++, "\n");
      break;
    }
    case PaletteKind::kAct:
      for (const PaletteEntry& e : palette) {
        w.PutU8(e.red);
        w.PutU8(e.green);
        w.PutU8(e.blue);
      }
      // All 256 colours in use; index 0, the sprite's background, is the transparent one.
      w.PutU8(0x01);
      w.PutU8(0x00);
      w.PutU8(0x00);
      w.PutU8(0x00);
      break;
    case PaletteKind::kRiff:
      PutText(w, "RIFF");
      w.PutU32(4 + 8 + 4 + 256 * 4);
      PutText(w, "PAL data");
      w.PutU32(4 + 256 * 4);
      w.PutU16(kRiffPaletteVersion);
      w.PutU16(256);
      for (const PaletteEntry& e : palette) {
        w.PutU8(e.red);
        w.PutU8(e.green);
        w.PutU8(e.blue);
        w.PutU8(e.fourth);
      }
      break;
  }
  return bytes;
}

std::vector<std::uint8_t> EncodePalette(const Palette& palette, bool edge) {
  return EncodePalette(palette, edge ? PaletteKind::kEdge : PaletteKind::kRaw);
}

}  // namespace tessel
