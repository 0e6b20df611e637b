// Owning handles for sd-bus objects and the error codes the desktop objects answer with.
//
// Main thread only, as every user of the desktop bus.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace zek {

struct BusSlotFree {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using BusSlot = std::unique_ptr<sd_bus_slot, BusSlotFree>;

struct BusMessageFree {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageFree>;

// The text of a negative errno that sd-bus returned.
std::string BusErrorText(int negativeErrno);

// The name and message of a method error reply, "name: message".
std::string BusReplyError(sd_bus_message* reply);

}  // namespace zek
