// Error texts of sd-bus calls and replies.
#include "platform/desktop/sdbus.h"

#include <cstring>

namespace zek {

// Negates the sd-bus result back to an errno, e.g. -ENOENT gives strerror(ENOENT).
std::string BusErrorText(int negativeErrno) { return std::strerror(-negativeErrno); }

// A reply without an error gives "no error"; a missing name becomes "an error", and a missing
// message leaves the name alone.
std::string BusReplyError(sd_bus_message* reply) {
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  if (error == nullptr) return "no error";
  std::string text = error->name != nullptr ? error->name : "an error";
  if (error->message != nullptr) text += std::string(": ") + error->message;
  return text;
}

}  // namespace zek
