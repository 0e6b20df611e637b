// Positional reads and writes through pread and pwrite.
#include "base/positionalio.h"

#include <unistd.h>

namespace zek {

std::int64_t ReadAt(int fd, void* buffer, std::size_t bytes, std::int64_t offset) {
  return ::pread(fd, buffer, bytes, static_cast<off_t>(offset));
}

std::int64_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset) {
  return ::pwrite(fd, buffer, bytes, static_cast<off_t>(offset));
}

}  // namespace zek
