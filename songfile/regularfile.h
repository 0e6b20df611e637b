// Opening a song file for reading only when it is a regular file, without ever waiting: a FIFO
// without a writer, or a device, would block a plain open for ever.
//
// Any thread.
#pragma once

#include <string>

namespace zek {

// A read-only, blocking descriptor of the regular file at `path`, or -1: with the reason in
// *why ("not a regular file (a FIFO)") when the file is of another type, else with errno set
// and *why left as it was.
int OpenRegularFile(const char* path, std::string* why);

}  // namespace zek
