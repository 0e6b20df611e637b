// Positional reads and writes on Windows: ReadFile and WriteFile with the offset in an
// OVERLAPPED record, on the handle behind the C library's descriptor. On a handle opened for
// plain (synchronous) use these move the file pointer, which the C library's next read or write
// starts from, so it is put back afterwards.
#include "base/positionalio.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace zek {
namespace {

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

// One call moves at most this many bytes, as pread may; the callers move a few bytes at a time.
constexpr std::size_t kMaxBytesPerCall = std::size_t{1} << 30;

// Runs `transfer` (ReadFile or WriteFile) at `offset` and restores the file pointer.
template <typename Transfer>
std::int64_t TransferAt(int fd, std::int64_t offset, Transfer transfer) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  LARGE_INTEGER saved{};
  if (handle == INVALID_HANDLE_VALUE || offset < 0 ||
      !::SetFilePointerEx(handle, LARGE_INTEGER{}, &saved, FILE_CURRENT)) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at = At(offset);
  DWORD moved = 0;
  const bool ok = transfer(handle, &moved, &at);
  const DWORD failure = ok ? ERROR_SUCCESS : ::GetLastError();
  ::SetFilePointerEx(handle, saved, nullptr, FILE_BEGIN);
  if (!ok) {
    if (failure == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return moved;
}

}  // namespace

std::int64_t ReadAt(int fd, void* buffer, std::size_t bytes, std::int64_t offset) {
  const DWORD count = static_cast<DWORD>(std::min(bytes, kMaxBytesPerCall));
  return TransferAt(fd, offset, [&](HANDLE handle, DWORD* moved, OVERLAPPED* at) {
    return ::ReadFile(handle, buffer, count, moved, at) != 0;
  });
}

std::int64_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset) {
  const DWORD count = static_cast<DWORD>(std::min(bytes, kMaxBytesPerCall));
  return TransferAt(fd, offset, [&](HANDLE handle, DWORD* moved, OVERLAPPED* at) {
    return ::WriteFile(handle, buffer, count, moved, at) != 0;
  });
}

}  // namespace zek
