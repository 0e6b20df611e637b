// Reading and writing at a byte offset of an open file without moving its position, as POSIX's
// pread and pwrite do, on every system the program builds for.
//
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zek {

// Bytes read from `fd` at `offset` (fewer at the end of the file), or -1 with errno set.
std::int64_t ReadAt(int fd, void* buffer, std::size_t bytes, std::int64_t offset);
// Bytes written to `fd` at `offset`, or -1 with errno set.
std::int64_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset);

}  // namespace zek
