// File URIs for the desktop bus: a path percent-encoded into a "file://" URI for a media
// player's metadata, and a file URI that a desktop asks the player to open read back.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zek {

// "file://" and the absolute `path` with every byte outside the unreserved characters
// (A-Z a-z 0-9 - . _ ~) and '/' written as %XX. Empty for a path that is not absolute.
std::string FileUri(std::string_view path);

// The absolute path that a "file:" URI names (scheme in any case; host empty or "localhost";
// %XX decoded). False, with the reason in *error, for another scheme or host, a relative or
// empty path, a bad or NUL escape, or a query or fragment.
bool PathFromFileUri(std::string_view uri, std::string* path, std::string* error);

}  // namespace zek
