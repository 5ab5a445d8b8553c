// Bounds-checked little-endian reading from an in-memory byte span. Every read either succeeds
// completely or fails and leaves the position where it was, so a parser never reads outside the
// file and never sees invented bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tessel {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool has(std::size_t n) const { return n <= remaining(); }

  bool Seek(std::size_t pos) {
    if (pos > bytes_.size()) return false;
    pos_ = pos;
    return true;
  }
  bool Skip(std::size_t n) {
    if (!has(n)) return false;
    pos_ += n;
    return true;
  }

  bool ReadU8(std::uint8_t& out) {
    if (!has(1)) return false;
    out = bytes_[pos_++];
    return true;
  }
  bool ReadU16(std::uint16_t& out) {
    if (!has(2)) return false;
    out = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool ReadU32(std::uint32_t& out) {
    if (!has(4)) return false;
    out = static_cast<std::uint32_t>(bytes_[pos_]) |
          static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8 |
          static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16 |
          static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool ReadI32(std::int32_t& out) {
    std::uint32_t u = 0;
    if (!ReadU32(u)) return false;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  // Copies out.size() bytes.
  bool ReadBytes(std::span<std::uint8_t> out) {
    if (!has(out.size())) return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + pos_, out.size());
    pos_ += out.size();
    return true;
  }
  // A view of the next n bytes, consumed; empty span and false when they are not there.
  bool Take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (!has(n)) return false;
    out = bytes_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  // Everything from the current position to the end, without consuming it.
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace tessel
