// The file-type check behind every song file read, on Windows: only a file on disk is a song. A
// pipe or a device (CON, NUL, a serial port) is refused before anything reads from it, and
// opening never waits (a pipe without a free instance fails at once).
#include "songfile/regularfile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "base/widepath.h"

namespace zek {
namespace {

const char* HandleKind(DWORD type) {
  if (type == FILE_TYPE_PIPE) return "a pipe";
  if (type == FILE_TYPE_CHAR) return "a character device";
  return "not a plain file";
}

}  // namespace

int OpenRegularFile(const char* path, std::string* why, std::int64_t* bytes) {
  std::wstring wide;
  if (!WidePath(path, &wide)) return -1;
  const int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    // Windows does not open a directory as a file (EACCES); the message says what it is.
    const int saved = errno;
    struct _stat64 info {};
    if (saved == EACCES && ::_wstat64(wide.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0 &&
        why != nullptr) {
      *why = "not a regular file (a directory)";
    }
    errno = saved;
    return -1;
  }
  const DWORD type = ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
  if (type != FILE_TYPE_DISK) {
    ::_close(fd);
    if (why != nullptr) *why = std::string("not a regular file (") + HandleKind(type) + ")";
    return -1;
  }
  if (bytes != nullptr) {
    struct _stat64 info {};
    *bytes = ::_fstat64(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  }
  return fd;
}

}  // namespace zek
