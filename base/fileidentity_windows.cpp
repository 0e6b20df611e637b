// File identity on Windows: the volume's serial number and the file index, which the C
// library's stat does not give (its inode is always 0).
#include "base/fileidentity.h"

#include <windows.h>

#include "base/widepath.h"

namespace zek {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !WidePath(path.c_str(), &wide)) return std::nullopt;
  // No access asked for: the identity is readable even from a file open elsewhere; directories
  // open only with backup semantics.
  const HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

}  // namespace zek
