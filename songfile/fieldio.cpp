// Named field reads and little-endian writes over the knob-tracking layer.
#include "songfile/fieldio.h"

#include <cstdarg>

#include "songfile/knobfile.h"
#include "base/leio.h"

namespace zek {
namespace {

void NameField(const char* format, va_list args) {
  char name[160];
  std::vsnprintf(name, sizeof name, format, args);
  kffield("%s", name);
}

}  // namespace

bool ReadBytes(std::FILE* file, void* dest, std::size_t bytes, const char* field, ...) {
  va_list args;
  va_start(args, field);
  NameField(field, args);
  va_end(args);
  kfreadplain(dest, 1, bytes, file);
  return !kfrefused();
}

bool ReadInt32(std::FILE* file, std::int32_t& value, const char* field, ...) {
  va_list args;
  va_start(args, field);
  NameField(field, args);
  va_end(args);
  std::uint8_t bytes[4];
  kfreadplain(bytes, 1, 4, file);
  value = GetInt32(bytes);
  return !kfrefused();
}

bool ReadFloat(std::FILE* file, float& value, const char* field, ...) {
  va_list args;
  va_start(args, field);
  NameField(field, args);
  va_end(args);
  std::uint8_t bytes[4];
  kfreadplain(bytes, 1, 4, file);
  value = GetFloat(bytes);
  return !kfrefused();
}

bool ReadInRange(std::FILE* file, std::int32_t& value, std::int32_t min, std::int32_t max, const char* field, ...) {
  char name[160];
  va_list args;
  va_start(args, field);
  std::vsnprintf(name, sizeof name, field, args);
  va_end(args);
  const std::int32_t at = kfpos();
  if (!ReadInt32(file, value, "%s", name)) return false;
  if (value < min || value > max) {
    kfrefuseat(at, "%s is %d (must be %d..%d)", name, value, min, max);
    return false;
  }
  return true;
}

bool ReadSongKnob(std::FILE* file, float& knob, const char* field) {
  kffield("%s", field);
  kfknobownersong();
  kfread(&knob, 4, 1, file);
  kfknobownernone();
  return !kfrefused();
}

void WriteBytes(std::FILE* file, const void* src, std::size_t bytes) { kfwriteplain(src, 1, bytes, file); }

void WriteInt32(std::FILE* file, std::int32_t value) {
  std::uint8_t bytes[4];
  PutInt32(bytes, value);
  kfwriteplain(bytes, 1, 4, file);
}

void WriteFloat(std::FILE* file, float value) {
  std::uint8_t bytes[4];
  PutFloat(bytes, value);
  kfwriteplain(bytes, 1, 4, file);
}

void WriteByte(std::FILE* file, std::uint8_t value) { kfwriteplain(&value, 1, 1, file); }

void WriteZeros(std::FILE* file, std::size_t bytes) {
  static const std::uint8_t zeros[256] = {};
  while (bytes > 0) {
    const std::size_t piece = bytes < sizeof zeros ? bytes : sizeof zeros;
    kfwriteplain(zeros, 1, piece, file);
    bytes -= piece;
  }
}

}  // namespace zek
