// PNG frame files, through libspng. This is the one part of the format library with an outside
// dependency, so it is a target of its own (formats_png).
//
// Reading takes every colour type and bit depth. An indexed file becomes an 8-bit frame with the
// file's palette (missing entries black); when tRNS makes an entry fully transparent and index 0
// is not, the lowest such entry trades places with index 0 and the pixels are renumbered, so the
// sprite's background is where the sprite format wants it. Partial transparency of palette
// entries has no place in an 8-bit frame and is dropped. Every other file becomes a 24-bit frame
// whose alpha plane is kept unless the image is fully opaque; 16-bit samples are rounded to 8 bits.
//
// Writing gives an indexed PNG with all 256 palette entries and a tRNS entry that makes index 0,
// and only index 0, transparent for an 8-bit frame; an RGBA PNG for a 24-bit frame with alpha and
// an RGB PNG for one without. The fourth bytes of palette entries, which a PNG palette has no room
// for, travel in a private chunk that other programs ignore and drop when they rewrite the
// palette. The same frame always gives the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/error.h"
#include "frames/sprite_frame.h"

namespace tessel {

// Whether the bytes start with the PNG signature.
bool HasPngSignature(std::span<const std::uint8_t> bytes);

// Parses one PNG file held in memory into `out`. `hasColourTable` is true for indexed files (a
// suggested palette in a true-colour file does not count). Image limits (65535 x 65535, the
// largest frame), chunk limits and the memory limit are checked before anything is decoded, and
// so is whether the compressed data can hold the image at all. `out` and `hasColourTable` are
// only written on success.
Status DecodePng(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable);
// The same, telling also whether the file marks its background: an indexed file whose tRNS makes
// an entry fully transparent (now index 0, whatever its colour).
Status DecodePng(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable,
                 bool& marksBackground);

// What DecodePng allocates for the file at most (libspng's output image, the frame's rows and its
// alpha plane, plus kFrameOverhead), from the header alone; fails as DecodePng does for headers
// it refuses, the memory limit aside.
Status MeasurePng(std::span<const std::uint8_t> bytes, std::uint64_t& need);

// The bytes of `frame` as a PNG file in the layout above. Fails with kUnsupportedFrame, leaving
// `out` alone, for frames other than non-empty, uncompressed 8- and 24-bit ones whose arrays hold
// every row.
Status EncodeFramePng(const SpriteFrame& frame, std::vector<std::uint8_t>& out);

// An RGBA PNG from straight (not premultiplied) RGBA rows, top row first, width * height * 4
// bytes. Fails with kBadDimensions for an empty image or a size that does not match `rgba`.
Status EncodeRgbaPng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                     std::vector<std::uint8_t>& out);

}  // namespace tessel
