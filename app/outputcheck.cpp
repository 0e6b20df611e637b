// Outputs against inputs by device and inode; outputs against each other by inode, or by their
// resolved path when neither exists yet.
#include "app/outputcheck.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace zek {
namespace {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names, symbolic links followed; none when nothing is there.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status{};
  if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

// Where a file that does not exist yet would be created: absolute, with the links of the
// directories that exist resolved.
std::string FuturePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? path : resolved.lexically_normal().string();
}

bool SameFile(const std::string& one, const std::string& other) {
  const std::optional<FileIdentity> a = IdentityOf(one);
  const std::optional<FileIdentity> b = IdentityOf(other);
  if (a.has_value() || b.has_value()) return a == b;
  return FuturePath(one) == FuturePath(other);
}

}  // namespace

std::string CheckOutputs(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const NamedOutput& output = outputs[i];
    if (output.path.empty()) continue;
    const std::optional<FileIdentity> identity = IdentityOf(output.path);
    if (identity.has_value()) {
      for (const std::string& input : inputs) {
        if (IdentityOf(input) == identity) {
          return output.option + " \"" + output.path + "\" names the song file \"" + input +
                 "\"; nothing was written (are the arguments swapped?)";
        }
      }
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (!outputs[j].path.empty() && SameFile(output.path, outputs[j].path)) {
        return output.option + " and " + outputs[j].option + " name the same file \"" + output.path + "\"";
      }
    }
  }
  return "";
}

}  // namespace zek
