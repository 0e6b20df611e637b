// zekplay --info: loads each song file without opening the audio device and reports what it
// holds, as text or as one JSON object per file and line (--json).
//
// Main thread, with no audio stream running (it loads into the global song model).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zek {

// Reports every file, also after one has failed to load; a failed file also gets a line on
// `err`. Returns the exit status: 1 when any file failed, else 0.
int RunInfo(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* err);

// JSON text of a byte string: quoted, with control characters and bytes that are not part of
// valid UTF-8 escaped as \u00XX (the byte's value).
std::string JsonString(const char* bytes, std::size_t size);
// The shortest text that reads back as the same single-precision value; null when not finite.
std::string JsonFloat(float value);

}  // namespace zek
