#pragma once
// Little-endian field access inside a record image. Offsets are the record
// layout's own; callers pass spans of exactly the record's size, so an offset
// plus its width never leaves the record (the codecs static_assert this).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

inline std::uint8_t GetU8(ByteSpan b, std::size_t at) { return b[at]; }
inline std::uint16_t GetU16(ByteSpan b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::int16_t GetI16(ByteSpan b, std::size_t at) { return static_cast<std::int16_t>(GetU16(b, at)); }
inline std::uint32_t GetU32(ByteSpan b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::int32_t GetI32(ByteSpan b, std::size_t at) { return static_cast<std::int32_t>(GetU32(b, at)); }

inline void PutU8(MutableByteSpan b, std::size_t at, std::uint8_t v) { b[at] = v; }
inline void PutU16(MutableByteSpan b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutI16(MutableByteSpan b, std::size_t at, std::int16_t v) {
  PutU16(b, at, static_cast<std::uint16_t>(v));
}
inline void PutU32(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutI32(MutableByteSpan b, std::size_t at, std::int32_t v) {
  PutU32(b, at, static_cast<std::uint32_t>(v));
}

// A string[N] field: a length byte and N character bytes. A length byte above
// N (a damaged file) is read as N, so a read never leaves the field.
inline std::string GetShortString(ByteSpan b, std::size_t at, std::size_t capacity) {
  std::size_t length = std::min<std::size_t>(b[at], capacity);
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), length);
}
// Writes s cut to N characters; the unused tail of the field is zeroed.
inline void PutShortString(MutableByteSpan b, std::size_t at, std::size_t capacity, std::string_view s) {
  std::size_t length = std::min(s.size(), capacity);
  b[at] = static_cast<std::uint8_t>(length);
  std::copy_n(s.begin(), length, b.begin() + static_cast<std::ptrdiff_t>(at + 1));
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(at + 1 + length),
            b.begin() + static_cast<std::ptrdiff_t>(at + 1 + capacity), std::uint8_t{0});
}
