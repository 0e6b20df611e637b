// Song arguments as the user gives them: files, or directories that stand for the song files
// directly inside them; and the command-line text that AppendFiles reads them back from.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace zek {

// True when the file is a regular file carrying one of the song magics "ZEK01".."ZEK05" after
// its knob header. Never waits: a FIFO or a device is not read.
bool HasSongMagic(const std::string& path);

// Each directory becomes the song files directly inside it, sorted by name; every other
// argument stays as given (a missing file is reported when its turn comes). Unreadable
// directories are left out with a line in *warnings.
std::vector<std::string> ExpandSongArguments(const std::vector<std::string>& arguments,
                                             std::vector<std::string>* warnings);

// The paths as one command-line text: each in double quotes, joined by spaces, made absolute
// when `absolute` is set (for a player whose working directory differs). A path holding a
// double quote cannot be written that way, and one longer than a playlist entry holds would be
// dropped by the player: both are left out with a line in *warnings.
std::string CommandLineText(const std::vector<std::string>& paths, bool absolute,
                            std::vector<std::string>* warnings);

// A CommandLineText cut after its last whole path so that it fits, with its terminating zero,
// into `maxBytes`; the paths left out are counted in a line in *warnings.
std::string FitCommandLineText(const std::string& text, std::size_t maxBytes, std::vector<std::string>* warnings);

}  // namespace zek
