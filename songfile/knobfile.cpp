// Placeholder file layer until the song-file work lands: plain counted reads and writes.
#include "songfile/knobfile.h"

#include <cstdarg>

namespace zek {
namespace {
std::int32_t pos = 0;
}

std::FILE* kfopen(const char* path, const char* mode) {
  pos = 0;
  return std::fopen(path, mode);
}
void kfsaveknobs(std::FILE*) {}
std::size_t kfread(void* dest, std::size_t size, std::size_t count, std::FILE* file) {
  return kfreadplain(dest, size, count, file);
}
std::size_t kfwrite(const void* src, std::size_t size, std::size_t count, std::FILE* file) {
  return kfwriteplain(src, size, count, file);
}
std::size_t kfreadplain(void* dest, std::size_t size, std::size_t count, std::FILE* file) {
  pos += static_cast<std::int32_t>(size * count);
  return std::fread(dest, size, count, file);
}
std::size_t kfwriteplain(const void* src, std::size_t size, std::size_t count, std::FILE* file) {
  pos += static_cast<std::int32_t>(size * count);
  return std::fwrite(src, size, count, file);
}
void kfskip(std::FILE* file, std::int32_t n) { std::fseek(file, n, SEEK_CUR); pos += n; }
int kfclose(std::FILE* file) { return std::fclose(file); }
void KnobToMemPos(Song&, std::uint32_t, float*) {}
std::int32_t kfpos() { return pos; }
std::int64_t kfbytesleft(std::FILE*) { return 0; }
void kfrefuse(const char*, ...) {}
bool kfrefused() { return false; }
const char* kfrefusal() { return ""; }

}  // namespace zek
