// On Windows the audio library's host APIs print nothing while they start, so there is nothing
// to keep off the terminal.
#include "device/quietstderr.h"

namespace zek {

QuietStderr::QuietStderr() = default;
QuietStderr::~QuietStderr() = default;

}  // namespace zek
