// Outputs against inputs by file identity; outputs against each other by identity, or by their
// resolved path when neither exists yet.
#include "app/outputcheck.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/fileidentity.h"

namespace zek {
namespace {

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
