// Which file a path names, so that two names of one file (a link, another spelling) are known
// to be the same file.
//
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zek {

// The volume and the file's number on it: equal identities are one file.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names, symbolic links followed; none when nothing is there.
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace zek
