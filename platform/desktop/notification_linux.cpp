// Sending a desktop notification without waiting for the server.
#include "platform/desktop/notification.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include "app/utf8.h"
#include "base/debuglog.h"

namespace zek {
namespace {

constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr std::uint8_t kUrgencyNormal = 1;
constexpr std::int32_t kServerTimeout = -1;  // the server's own display time

}  // namespace

// Copies `text` with each &, < and > replaced by its entity and every other byte kept as is, so
// "a<b & c" becomes "a&lt;b &amp; c".
std::string NotificationMarkup(const std::string& text) {
  std::string markup;
  for (const char c : text) {
    if (c == '&') {
      markup += "&amp;";
    } else if (c == '<') {
      markup += "&lt;";
    } else if (c == '>') {
      markup += "&gt;";
    } else {
      markup += c;
    }
  }
  return markup;
}

void Notifier::Notify(const std::string& body) {
  sd_bus* bus = connection_.bus();
  if (bus == nullptr) return;
  sd_bus_message* raw = nullptr;
  const int r = sd_bus_message_new_method_call(bus, &raw, kNotificationsName, kNotificationsPath, kNotificationsName,
                                               "GetCapabilities");
  // Wrapped before `r` is checked, so a message that was created is released on every return.
  const BusMessage question(raw);
  if (r < 0) return;
  // The entry goes into the list first, because its address becomes the reply handler's userdata;
  // its slot stays null until Start sets it.
  calls_.push_back(Call{this, ValidUtf8(body), nullptr});
  // Start's result is not needed here: on failure it has already logged and erased the entry.
  Start(std::prev(calls_.end()), question.get(), &Notifier::OnCapabilities);
}

bool Notifier::Start(std::list<Call>::iterator call, sd_bus_message* message, sd_bus_message_handler_t handler) {
  sd_bus_slot* slot = nullptr;
  // The userdata is the list element itself, whose address std::list keeps while other entries
  // come and go; a timeout of 0 takes the sd-bus default.
  const int r = sd_bus_call_async(connection_.bus(), &slot, message, handler, &*call, 0);
  if (r < 0) {
    debuglog("Desktop notification not sent (%s)", BusErrorText(r).c_str());
    calls_.erase(call);
    return false;
  }
  // The entry owns the slot, so removing the entry also releases the pending call's handler.
  call->slot.reset(slot);
  return true;
}

void Notifier::Finish(const Call* call) {
  // Handlers hold only a pointer, not an iterator, so the entry is found by address; distinct
  // elements match at most once.
  calls_.remove_if([call](const Call& each) { return &each == call; });
}

// Reply to GetCapabilities: an error reply, or a reply whose string array cannot be entered, means
// no server, and the entry is finished without a Notify.
int Notifier::OnCapabilities(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* call = static_cast<Call*>(userdata);
  Notifier& notifier = *call->owner;
  bool markup = false;
  // `markup` turns true if any listed capability equals "body-markup", e.g. {"body",
  // "body-markup"}.
  if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
    const char* capability = nullptr;
    while (sd_bus_message_read(reply, "s", &capability) > 0) markup = markup || std::strcmp(capability, "body-markup") == 0;
  } else {
    debuglog("Desktop notification not sent: no notification server (%s)", BusReplyError(reply).c_str());
    notifier.Finish(call);
    return 0;
  }
  sd_bus* bus = notifier.connection_.bus();
  sd_bus_message* raw = nullptr;
  // A connection lost in the meantime becomes -ENOTCONN, so it takes the same log-and-finish path
  // as a failed append.
  int r = bus != nullptr ? sd_bus_message_new_method_call(bus, &raw, kNotificationsName, kNotificationsPath,
                                                          kNotificationsName, "Notify")
                         : -ENOTCONN;
  const BusMessage notify(raw);
  // Escaping only when the server reads markup makes a body such as "<3" show literally either
  // way.
  const std::string body = markup ? NotificationMarkup(call->body) : call->body;
  // Notify's arguments in order: application name, replaces-id 0 (a new notification), icon name,
  // summary, body.
  if (r >= 0) r = sd_bus_message_append(notify.get(), "susss", "ZEKPlay", 0u, "zekplay", "ZEKPlay", body.c_str());
  // An empty actions array.
  if (r >= 0) r = sd_bus_message_append(notify.get(), "as", 0);
  if (r >= 0) {
    // The hints dictionary with its two entries, urgency as a byte and desktop-entry as a string.
    r = sd_bus_message_append(notify.get(), "a{sv}", 2, "urgency", "y", kUrgencyNormal, "desktop-entry", "s",
                              "zekplay");
  }
  if (r >= 0) r = sd_bus_message_append(notify.get(), "i", kServerTimeout);
  if (r < 0) {
    debuglog("Desktop notification not sent (%s)", BusErrorText(r).c_str());
    notifier.Finish(call);
    return 0;
  }
  // The same entry carries on: its slot is replaced by the notification's.
  sd_bus_slot* slot = nullptr;
  r = sd_bus_call_async(bus, &slot, notify.get(), &Notifier::OnNotified, call, 0);
  if (r < 0) {
    debuglog("Desktop notification not sent (%s)", BusErrorText(r).c_str());
    notifier.Finish(call);
    return 0;
  }
  call->slot.reset(slot);
  return 0;
}

// Whether the server accepted or refused, the entry ends here, and busy() turns false once no
// entries remain.
int Notifier::OnNotified(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* call = static_cast<Call*>(userdata);
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    debuglog("Desktop notification refused (%s)", BusReplyError(reply).c_str());
  }
  call->owner->Finish(call);
  return 0;
}

}  // namespace zek
