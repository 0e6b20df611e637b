// A render's output file: a temporary beside a regular target, renamed over it when complete.
#include "app/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zek {
namespace {

// The temporary's name is the target's followed by this and six random characters; the
// target's part is shortened so that the whole stays within a file name's 255 bytes.
constexpr char kTemporarySuffix[] = ".zekplay-XXXXXX";
constexpr std::size_t kMaxTargetNameBytes = 200;

std::string ErrnoText() { return std::strerror(errno); }

// The mode a newly created file would get: 0666 less the umask. The umask can only be read by
// setting it, so it is set back at once (at start-up, before any other thread runs).
mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Makes the rename itself durable; a file system that cannot sync a directory loses nothing
// that the file's own sync has not already secured, so a failure here is not reported.
void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::Fault(const std::string& what) const {
  return what + " \"" + path_ + "\": " + ErrnoText();
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  struct stat status{};
  if (stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      if (error != nullptr) *error = Fault("cannot write");
      return false;
    }
    return OpenTemporary(path, error);
  }
  if (S_ISDIR(status.st_mode)) {
    if (error != nullptr) *error = "cannot write \"" + path + "\": it is a directory";
    return false;
  }
  // The WAV writer goes back to the header when it finishes, which a pipe cannot do; refused
  // before the open, which would wait for a reader.
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    if (error != nullptr) *error = "cannot write \"" + path + "\": a WAV file cannot be written into a pipe";
    return false;
  }
  if (!S_ISREG(status.st_mode)) return OpenInPlace(error);
  // A symbolic link stays a link: the file it names is the one replaced.
  std::string target = path;
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  return OpenTemporary(target, error);
}

bool OutputFile::OpenInPlace(std::string* error) {
  // A device may hold an open until it is ready; the render writes to it blocking once open.
  fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0 || fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
    if (error != nullptr) *error = Fault("cannot write");
    Discard();
    return false;
  }
  targetPath_ = path_;
  return true;
}

bool OutputFile::OpenTemporary(const std::string& target, std::string* error) {
  const std::filesystem::path targetPath(target);
  std::string directory = targetPath.parent_path().string();
  if (directory.empty()) directory = ".";
  const std::string name = targetPath.filename().string().substr(0, kMaxTargetNameBytes);
  std::string temporary = directory + "/" + name + kTemporarySuffix;
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = Fault("cannot write");
    return false;
  }
  // mkstemp creates the file for its owner alone; the render gets the mode any new file gets.
  if (fchmod(fd, CreationMode()) != 0) {
    if (error != nullptr) *error = Fault("cannot write");
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  fd_ = fd;
  targetPath_ = target;
  directory_ = directory;
  temporaryPath_ = temporary;
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) {
    if (error != nullptr) *error = "cannot finish \"" + path_ + "\": it is not open";
    return false;
  }
  if (!replaces()) {
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) {
      if (error != nullptr) *error = Fault("cannot finish");
      return false;
    }
    return true;
  }
  // Each step keeps errno for the message; Discard then removes the temporary file.
  bool ok = fsync(fd_) == 0;
  std::string fault = ok ? "" : Fault("cannot finish");
  const int closed = close(fd_);
  fd_ = -1;
  if (ok && closed != 0) {
    ok = false;
    fault = Fault("cannot finish");
  }
  if (ok && rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    ok = false;
    fault = Fault("cannot replace");
  }
  if (!ok) {
    if (error != nullptr) *error = fault;
    Discard();
    return false;
  }
  temporaryPath_.clear();
  SyncDirectory(directory_);
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporaryPath_.empty()) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

}  // namespace zek
