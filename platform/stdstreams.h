// The standard descriptors 0, 1 and 2 as the program relies on them.
//
// Main thread, first thing at start-up.
#pragma once

namespace zek {

// Opens /dev/null on each of 0, 1 and 2 that is closed, so that no file the program opens
// later takes one of those numbers and receives its messages.
void OpenMissingStandardStreams();

}  // namespace zek
