// The non-blocking open and file-type check behind every song file read.
#include "songfile/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zek {
namespace {

// What a file that is not a regular one is, for the message.
const char* FileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

int Fail(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return -1;
}

}  // namespace

int OpenRegularFile(const char* path, std::string* why, std::int64_t* bytes) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Fail(fd);
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    if (why != nullptr) *why = std::string("not a regular file (") + FileKind(info.st_mode) + ")";
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(fd);
  if (bytes != nullptr) *bytes = static_cast<std::int64_t>(info.st_size);
  return fd;
}

}  // namespace zek
