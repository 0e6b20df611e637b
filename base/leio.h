// Little-endian fields in byte buffers: the song file's integers and floats, whatever the host.
#pragma once

#include <bit>
#include <cstdint>

namespace zek {

// Byte 0 is the lowest whatever the host's byte order, so bytes 01 02 03 04 give 0x04030201. Each
// byte is widened before shifting, so p[3] << 24 cannot overflow a signed int.
inline std::uint32_t GetUint32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t GetInt32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetUint32(p)); }
// bit_cast reinterprets the four bytes as an IEEE float without any numeric conversion.
inline float GetFloat(const std::uint8_t* p) { return std::bit_cast<float>(GetUint32(p)); }

// The inverse of GetUint32: each cast keeps only the low 8 bits of the shifted value.
inline void PutUint32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void PutInt32(std::uint8_t* p, std::int32_t v) { PutUint32(p, static_cast<std::uint32_t>(v)); }
inline void PutFloat(std::uint8_t* p, float v) { PutUint32(p, std::bit_cast<std::uint32_t>(v)); }

}  // namespace zek
