// Single fields of a song file, read through the song reader and written through the knob
// writer. Each read names its field (printf-style), so that an early end or a value out of
// range refuses the file with the field's name and byte offset. Main thread, during a load or
// a write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/printfformat.h"

namespace zek {

class SongReader;
class KnobWriter;

// Plain reads. True while the file has not been refused.
bool ReadBytes(SongReader& reader, void* dest, std::size_t bytes, const char* field, ...)
    ZEK_PRINTF_FORMAT(4, 5);
bool ReadInt32(SongReader& reader, std::int32_t& value, const char* field, ...) ZEK_PRINTF_FORMAT(3, 4);
bool ReadFloat(SongReader& reader, float& value, const char* field, ...) ZEK_PRINTF_FORMAT(3, 4);
// Reads an int32 and refuses the file unless it lies in min..max.
bool ReadInRange(SongReader& reader, std::int32_t& value, std::int32_t min, std::int32_t max, const char* field, ...)
    ZEK_PRINTF_FORMAT(5, 6);
// A knob read (kfread) of one float that the song itself owns (songTempo, songVolume).
bool ReadSongKnob(SongReader& reader, float& knob, const char* field);

// Plain writes, little-endian.
void WriteBytes(KnobWriter& writer, const void* src, std::size_t bytes);
void WriteInt32(KnobWriter& writer, std::int32_t value);
void WriteFloat(KnobWriter& writer, float value);
void WriteByte(KnobWriter& writer, std::uint8_t value);
// Writes `bytes` zero bytes.
void WriteZeros(KnobWriter& writer, std::size_t bytes);

}  // namespace zek
