// A render's output file on Windows: a temporary beside a regular target, moved over it when
// complete. A device (NUL, CON) is written in place; a pipe is refused once opened, since Windows
// tells a pipe only by its open handle (opening one never waits).
#include "app/outputfile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/widepath.h"

namespace zek {
namespace {

// The temporary's name is the target's followed by this and six random characters; the
// target's part is shortened so that the whole stays within a file name's 255 characters.
constexpr char kTemporaryMark[] = ".zekplay-";
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kMaxTargetNameBytes = 200;
// Names already taken by another temporary are skipped; this many in a row is not chance.
constexpr int kTemporaryAttempts = 100;

std::string ErrnoText() { return std::strerror(errno); }

// The system's own words for a Windows error code, without the trailing line break.
std::string SystemErrorText(DWORD code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

// `name` cut to at most `bytes`, never inside a UTF-8 sequence.
std::string CutAtCharacter(const std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  while (bytes > 0 && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) --bytes;
  return name.substr(0, bytes);
}

std::string RandomChars(std::mt19937& random) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string chars;
  for (std::size_t i = 0; i < kRandomChars; ++i) chars += kAlphabet[pick(random)];
  return chars;
}

// "\\.\NAME" and "//./NAME" name a device or a pipe, never a file on disk.
bool InDeviceNamespace(const std::string& path) {
  return path.size() > 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
         path[2] == '.' && (path[3] == '\\' || path[3] == '/');
}

bool IsPipe(int fd) {
  return ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) == FILE_TYPE_PIPE;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::Fault(const std::string& what) const {
  return what + " \"" + path_ + "\": " + ErrnoText();
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  if (InDeviceNamespace(path)) return OpenInPlace(error);
  std::wstring wide;
  if (!WidePath(path.c_str(), &wide)) {
    if (error != nullptr) *error = Fault("cannot write");
    return false;
  }
  // What is there, asked of the open handle: a device name (NUL, CON) looks like a file to
  // stat, and "NUL.anything" is that device too, so a temporary beside it could not work.
  const HANDLE existing = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return OpenTemporary(path, error);
    if (error != nullptr) *error = "cannot write \"" + path + "\": " + SystemErrorText(failure);
    return false;
  }
  const DWORD type = ::GetFileType(existing);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool directory = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(existing, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ::CloseHandle(existing);
  if (directory) {
    if (error != nullptr) *error = "cannot write \"" + path + "\": it is a directory";
    return false;
  }
  // The WAV writer goes back to the header when it finishes, which a pipe cannot do. The handle
  // above took the pipe's free instance, so the pipe is refused without opening it again.
  if (type == FILE_TYPE_PIPE) {
    if (error != nullptr) *error = "cannot write \"" + path + "\": a WAV file cannot be written into a pipe";
    return false;
  }
  if (type != FILE_TYPE_DISK) return OpenInPlace(error);
  return OpenTemporary(path, error);
}

bool OutputFile::OpenInPlace(std::string* error) {
  std::wstring wide;
  if (WidePath(path_.c_str(), &wide)) fd_ = ::_wopen(wide.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd_ < 0) {
    if (error != nullptr) *error = Fault("cannot write");
    return false;
  }
  // The WAV writer goes back to the header when it finishes, which a pipe cannot do.
  if (IsPipe(fd_)) {
    if (error != nullptr) *error = "cannot write \"" + path_ + "\": a WAV file cannot be written into a pipe";
    Discard();
    return false;
  }
  targetPath_ = path_;
  return true;
}

bool OutputFile::OpenTemporary(const std::string& target, std::string* error) {
  const std::size_t slash = target.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string name = CutAtCharacter(slash == std::string::npos ? target : target.substr(slash + 1),
                                          kMaxTargetNameBytes);
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string temporary = directory + "/" + name + kTemporaryMark + RandomChars(random);
    std::wstring wide;
    if (!WidePath(temporary.c_str(), &wide)) break;
    const int fd = ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    fd_ = fd;
    targetPath_ = target;
    directory_ = directory;
    temporaryPath_ = temporary;
    return true;
  }
  if (error != nullptr) *error = Fault("cannot write");
  return false;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) {
    if (error != nullptr) *error = "cannot finish \"" + path_ + "\": it is not open";
    return false;
  }
  if (!replaces()) {
    const int closed = ::_close(fd_);
    fd_ = -1;
    if (closed != 0) {
      if (error != nullptr) *error = Fault("cannot finish");
      return false;
    }
    return true;
  }
  // Each step keeps its error for the message; Discard then removes the temporary file.
  bool ok = ::_commit(fd_) == 0;
  std::string fault = ok ? "" : Fault("cannot finish");
  const int closed = ::_close(fd_);
  fd_ = -1;
  if (ok && closed != 0) {
    ok = false;
    fault = Fault("cannot finish");
  }
  std::wstring from;
  std::wstring to;
  if (ok && (!WidePath(temporaryPath_.c_str(), &from) || !WidePath(targetPath_.c_str(), &to))) {
    ok = false;
    fault = Fault("cannot replace");
  }
  // Write-through: the move is on disk when it returns, as the directory sync makes it on POSIX.
  if (ok && !::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    fault = "cannot replace \"" + path_ + "\": " + SystemErrorText(::GetLastError());
  }
  if (!ok) {
    if (error != nullptr) *error = fault;
    Discard();
    return false;
  }
  temporaryPath_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  std::wstring wide;
  if (!temporaryPath_.empty() && WidePath(temporaryPath_.c_str(), &wide)) ::_wunlink(wide.c_str());
  temporaryPath_.clear();
}

}  // namespace zek
