// Percent-encoding and decoding of file URIs.
#include "app/fileuri.h"

namespace zek {
namespace {

// FileUri copies these bytes and '/' unchanged and escapes every other byte.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a non-hex character, which PathFromFileUri reports as a bad escape.
  return -1;
}

// Only `text` is folded to lowercase, ASCII letters only, so `prefix` must already be lowercase:
// "FILE:" matches "file:".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string FileUri(std::string_view path) {
  // A relative or empty path yields an empty string rather than a URI.
  if (path.empty() || path.front() != '/') return "";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char byte : path) {
    const auto c = static_cast<unsigned char>(byte);
    if (Unreserved(c) || c == '/') {
      uri += byte;
    } else {
      uri += '%';
      // The high and low nibbles in uppercase hex: a space (0x20) becomes %20, and the byte 0xC3
      // becomes %C3.
      uri += kHex[c >> 4];
      uri += kHex[c & 0x0F];
    }
  }
  return uri;
}

bool PathFromFileUri(std::string_view uri, std::string* path, std::string* error) {
  const auto fail = [error](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!StartsWithNoCase(uri, "file:")) return fail("not a file: URI");
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    // The size check plus the prefix match make a case-insensitive equality: "LocalHost" passes,
    // "localhost.x" does not.
    const bool localhost = host.size() == 9 && StartsWithNoCase(host, "localhost");
    if (!host.empty() && !localhost) return fail("names a file on another host");
    if (slash == std::string_view::npos) return fail("names no path");
    // Keeps the leading '/', so the absolute-path check below passes.
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return fail("names no absolute path");
  // Checked before decoding, so an escaped %3F or %23 stays part of the file name.
  if (rest.find_first_of("?#") != std::string_view::npos) return fail("has a query or a fragment");
  std::string decoded;
  decoded.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded += rest[i];
      continue;
    }
    // high is -1 when fewer than two characters follow the '%', as in a URI ending in "%4"; low is
    // read only when high is valid, so rest[i + 2] stays in range.
    const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low < 0) return fail("has a bad %-escape");
    if (high == 0 && low == 0) return fail("has a NUL byte (%00)");
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  *path = std::move(decoded);
  return true;
}

}  // namespace zek
