// Desktop notifications (org.freedesktop.Notifications): how a player without a terminal
// tells its user why it stopped.
//
// Main thread only.
#pragma once

#include <list>
#include <string>

#include "platform/desktop/busconnection.h"
#include "platform/desktop/sdbus.h"

namespace zek {

// `text` for a notification body that the server may read as markup: &, < and > escaped.
std::string NotificationMarkup(const std::string& text);

class Notifier {
 public:
  explicit Notifier(BusConnection& connection) : connection_(connection) {}
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Shows `body` (any bytes: made valid UTF-8) under the summary "ZEKPlay". Asks the server
  // first whether it reads markup, so that the text shows as it is either way.
  void Notify(const std::string& body);
  // Whether a notification is still on its way.
  bool busy() const { return !calls_.empty(); }

 private:
  // One notification on its way: first the question about markup, then the notification.
  struct Call {
    Notifier* owner;
    std::string body;
    BusSlot slot;
  };
  static int OnCapabilities(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnNotified(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  // Sends the method call of `call`; false (and the call dropped) when it could not go.
  bool Start(std::list<Call>::iterator call, sd_bus_message* message, sd_bus_message_handler_t handler);
  void Finish(const Call* call);

  BusConnection& connection_;
  std::list<Call> calls_;  // stable addresses: each is its reply handler's userdata
};

}  // namespace zek
