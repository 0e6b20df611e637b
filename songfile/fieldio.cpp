// Named field reads and little-endian writes over the song reader and the knob writer.
#include "songfile/fieldio.h"

#include <cstdarg>
#include <cstdio>

#include "base/leio.h"
#include "songfile/knobwriter.h"
#include "songfile/songreader.h"

namespace zek {
namespace {

// The name is formatted into 160 characters, and longer names are cut. It is then passed as a "%s"
// argument, so percent signs inside the name are not read as format directives.
void NameField(SongReader& reader, const char* format, va_list args) {
  char name[160];
  std::vsnprintf(name, sizeof name, format, args);
  reader.Field("%s", name);
}

}  // namespace

bool ReadBytes(SongReader& reader, void* dest, std::size_t bytes, const char* field, ...) {
  va_list args;
  va_start(args, field);
  // The field is named before the read, so an early end inside ReadPlain can report this field.
  NameField(reader, field, args);
  va_end(args);
  reader.ReadPlain(dest, bytes);
  // The result reflects any refusal, including one from an earlier read, so once the file is
  // refused every later read returns false.
  return !reader.Refused();
}

bool ReadInt32(SongReader& reader, std::int32_t& value, const char* field, ...) {
  va_list args;
  va_start(args, field);
  NameField(reader, field, args);
  va_end(args);
  std::uint8_t bytes[4];
  reader.ReadPlain(bytes, 4);
  value = GetInt32(bytes);
  return !reader.Refused();
}

bool ReadFloat(SongReader& reader, float& value, const char* field, ...) {
  va_list args;
  va_start(args, field);
  NameField(reader, field, args);
  va_end(args);
  std::uint8_t bytes[4];
  reader.ReadPlain(bytes, 4);
  value = GetFloat(bytes);
  return !reader.Refused();
}

bool ReadInRange(SongReader& reader, std::int32_t& value, std::int32_t min, std::int32_t max, const char* field, ...) {
  char name[160];
  va_list args;
  va_start(args, field);
  std::vsnprintf(name, sizeof name, field, args);
  va_end(args);
  // The position is taken before the read, so an out-of-range refusal points at the value's first
  // byte rather than past it.
  const std::int32_t at = reader.Pos();
  // The already formatted name is passed through "%s" so it is not formatted a second time.
  if (!ReadInt32(reader, value, "%s", name)) return false;
  if (value < min || value > max) {
    reader.RefuseAt(at, "%s is %d (must be %d..%d)", name, value, min, max);
    return false;
  }
  return true;
}

bool ReadSongKnob(SongReader& reader, float& knob, const char* field) {
  reader.Field("%s", field);
  // Song ownership covers exactly this four-byte read and is cleared right after it. A knob entry
  // found in these bytes is therefore tied to the song, while later reads carry no owner.
  reader.knobs().SetOwnerSong();
  reader.ReadWatched(&knob, 4);
  reader.knobs().ClearOwner();
  return !reader.Refused();
}

void WriteBytes(KnobWriter& writer, const void* src, std::size_t bytes) { writer.WritePlain(src, bytes); }

void WriteInt32(KnobWriter& writer, std::int32_t value) {
  std::uint8_t bytes[4];
  PutInt32(bytes, value);
  writer.WritePlain(bytes, 4);
}

void WriteFloat(KnobWriter& writer, float value) {
  std::uint8_t bytes[4];
  PutFloat(bytes, value);
  writer.WritePlain(bytes, 4);
}

void WriteByte(KnobWriter& writer, std::uint8_t value) { writer.WritePlain(&value, 1); }

void WriteZeros(KnobWriter& writer, std::size_t bytes) {
  // The 256-byte zero block is shared by every call. A request for 600 bytes goes out as 256, 256,
  // then 88.
  static const std::uint8_t zeros[256] = {};
  while (bytes > 0) {
    const std::size_t piece = bytes < sizeof zeros ? bytes : sizeof zeros;
    writer.WritePlain(zeros, piece);
    bytes -= piece;
  }
}

}  // namespace zek
