// Single fields of a song file, read and written through the knob-tracking layer. Each read
// names its field (printf-style), so that an early end or a value out of range refuses the
// file with the field's name and byte offset. Main thread, during a load or a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zek {

// Plain reads. True while the file has not been refused.
bool ReadBytes(std::FILE* file, void* dest, std::size_t bytes, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
bool ReadInt32(std::FILE* file, std::int32_t& value, const char* field, ...)
    __attribute__((format(printf, 3, 4)));
bool ReadFloat(std::FILE* file, float& value, const char* field, ...) __attribute__((format(printf, 3, 4)));
// Reads an int32 and refuses the file unless it lies in min..max.
bool ReadInRange(std::FILE* file, std::int32_t& value, std::int32_t min, std::int32_t max, const char* field, ...)
    __attribute__((format(printf, 5, 6)));
// A knob read (kfread) of one float that the song itself owns (songTempo, songVolume).
bool ReadSongKnob(std::FILE* file, float& knob, const char* field);

// Plain writes, little-endian.
void WriteBytes(std::FILE* file, const void* src, std::size_t bytes);
void WriteInt32(std::FILE* file, std::int32_t value);
void WriteFloat(std::FILE* file, float value);
void WriteByte(std::FILE* file, std::uint8_t value);
// Writes `bytes` zero bytes.
void WriteZeros(std::FILE* file, std::size_t bytes);

}  // namespace zek
