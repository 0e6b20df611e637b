// Opening a song file for reading only when it is a regular file, without ever waiting: a FIFO
// without a writer, or a device, would block a plain open for ever.
//
// Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace zek {

// A read-only, blocking descriptor of the regular file at `path`, or -1: with the reason in
// *why ("not a regular file (a FIFO)") when the file is of another type, else with errno set
// and *why left as it was. `bytes`, when given, receives the file's size at the open.
int OpenRegularFile(const char* path, std::string* why, std::int64_t* bytes = nullptr);

}  // namespace zek
