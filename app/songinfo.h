// zekplay --info: loads each song file without opening the audio device and reports what it
// holds, as text or as one JSON object per file and line (--json).
//
// Main thread, with nothing rendering (it loads into the global song model).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zek {

class SongReceiver;

// Reports every file, also after one has failed to load; a failed file also gets a line on
// `err`. Returns the exit status: 1 when any file failed, else 0. Each load hands its song to
// `receiver` when one is given (songfile/songreceiver.h).
int RunInfo(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* err,
            SongReceiver* receiver = nullptr);
// The report of one load that has just been made (ok, or failed with `error`), under the name
// `file`: what RunInfo prints for each file.
void ReportLoad(const std::string& file, bool ok, const std::string& error, bool json, std::FILE* out,
                std::FILE* err);

// JSON text of a byte string: quoted; quotes and backslashes escaped, control characters
// (C0, DEL, C1) as \u00XX, and each byte that is not part of valid UTF-8 as \uFFFD, the
// replacement character, since JSON text is Unicode and cannot hold the byte itself.
std::string JsonString(const char* bytes, std::size_t size);
// The shortest text that reads back as the same single-precision value; null when not finite.
std::string JsonFloat(float value);

}  // namespace zek
