// The switchable trace log: one printf-style line per call, appended to a named file.
//
// Off at start; every call is then a single flag test, so the audio thread may log freely.
// Any thread may call these. While the log is on, calls are serialised so that lines from
// the main and the audio thread never interleave.
#pragma once

namespace zek {

// Formats the message (at most 1023 characters; a longer one is cut) and appends it with a
// line end. Does nothing while the log is off.
void debuglog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As debuglog, without the line end, so that several calls build one line.
void debuglogpart(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Names the log file (a name longer than the buffer is cut), creates or empties it, and
// switches the log on.
void setdebuglog(const char* fileName);

// Writes "Log enabled" (reaches the file only when the log was already on), then switches on.
void enabledebuglog();

// Writes "Log disabled" while still on, then switches off.
void disabledebuglog();

// True while the log is on.
bool debuglogon();

}  // namespace zek
