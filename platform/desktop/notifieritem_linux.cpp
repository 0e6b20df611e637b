// The StatusNotifierItem object and its registration with the watcher.
#include "platform/desktop/notifieritem.h"

#include <unistd.h>

#include <cstring>

#include "app/desktopinput.h"
#include "base/debuglog.h"

namespace zek {
namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Writes an a(iiay) value: each pixmap as a struct of width, height and its argb bytes. The loop
// stops at the first failure; a failure in the last pixmap is caught after the loop. An empty
// vector gives an empty array.
int AppendPixmaps(sd_bus_message* reply, const std::vector<Pixmap>& pixmaps) {
  int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
  for (const Pixmap& pixmap : pixmaps) {
    if (r < 0) return r;
    r = sd_bus_message_open_container(reply, 'r', "iiay");
    if (r >= 0) r = sd_bus_message_append(reply, "ii", pixmap.width, pixmap.height);
    if (r >= 0) r = sd_bus_message_append_array(reply, 'y', pixmap.argb.data(), pixmap.argb.size());
    if (r >= 0) r = sd_bus_message_close_container(reply);
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

}  // namespace

// The name carries this process's id, e.g. pid 4321 gives "org.kde.StatusNotifierItem-4321-1".
NotifierItem::NotifierItem(BusConnection& connection, MessageQueue& inbox)
    : connection_(connection), inbox_(inbox),
      serviceName_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {}

// One getter serves every property of the vtable: it picks the answer by property name, and its
// sd-bus result is returned as is. `userdata` is the item passed to sd_bus_add_object_vtable.
int NotifierItem::GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                              void* userdata, sd_bus_error*) {
  const auto& item = *static_cast<NotifierItem*>(userdata);
  const std::string_view name = property;
  if (name == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
  if (name == "Id") return sd_bus_message_append(reply, "s", "zekplay");
  if (name == "Title") return sd_bus_message_append(reply, "s", "ZEKPlay");
  if (name == "Status") return sd_bus_message_append(reply, "s", "Active");
  if (name == "WindowId") return sd_bus_message_append(reply, "i", 0);
  if (name == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
  if (name == "Menu") return sd_bus_message_append(reply, "o", kMenuPath);
  // Read at each Get, so after Update the panel's next query sees the new image.
  if (name == "IconPixmap") return AppendPixmaps(reply, item.icon_);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return AppendPixmaps(reply, {});
  if (name == "ToolTip") {
    // The tooltip struct as written here: an empty icon name, no pixmaps, tooltip_ as its title
    // and an empty description.
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r >= 0) r = sd_bus_message_append(reply, "s", "");
    if (r >= 0) r = AppendPixmaps(reply, {});
    if (r >= 0) r = sd_bus_message_append(reply, "ss", item.tooltip_.c_str(), "");
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
  }
  // IconName, IconThemePath, OverlayIconName, AttentionIconName, AttentionMovieName: the
  // icon is the pixmaps alone, whatever the icon theme holds.
  return sd_bus_message_append(reply, "s", "");
}

// Activate's two integer arguments go unread: the click becomes an IconActivated message, and an
// empty reply completes the call.
int NotifierItem::OnActivate(sd_bus_message* call, void* userdata, sd_bus_error*) {
  static_cast<NotifierItem*>(userdata)->inbox_.push_back(IconActivated());
  return sd_bus_reply_method_return(call, nullptr);
}

// Replying with an empty return, rather than an error, answers the panel's call without any
// effect.
int NotifierItem::OnIgnoredClick(sd_bus_message* call, void*, sd_bus_error*) {
  // The menu is shown by the panel from the menu object; a middle click and the wheel do
  // nothing, as on the Windows icon.
  return sd_bus_reply_method_return(call, nullptr);
}

// The tooltip and icon are stored before the checks. Without a bus, shown_ stays false, so a later
// Show can still put the item on the bus.
void NotifierItem::Show(const std::string& tooltip, std::vector<Pixmap> icon) {
  tooltip_ = tooltip;
  icon_ = std::move(icon);
  sd_bus* bus = connection_.bus();
  if (shown_ || bus == nullptr) return;
  shown_ = true;
  // Only IconPixmap and ToolTip lack the constant flag, since Update changes them and announces
  // them with NewIcon and NewToolTip. The table is static and shared, and each registration gets
  // its own item through the userdata.
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("Category", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("Id", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("Title", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("Status", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("WindowId", "i", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("IconName", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("IconThemePath", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("IconPixmap", "a(iiay)", &NotifierItem::GetProperty, 0, 0),
      SD_BUS_PROPERTY("OverlayIconName", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("AttentionIconName", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", &NotifierItem::GetProperty, 0,
                      SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("AttentionMovieName", "s", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", &NotifierItem::GetProperty, 0, 0),
      SD_BUS_PROPERTY("ItemIsMenu", "b", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("Menu", "o", &NotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_METHOD("Activate", "ii", "", &NotifierItem::OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("SecondaryActivate", "ii", "", &NotifierItem::OnIgnoredClick, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("ContextMenu", "ii", "", &NotifierItem::OnIgnoredClick, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Scroll", "is", "", &NotifierItem::OnIgnoredClick, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("NewTitle", "", 0),
      SD_BUS_SIGNAL("NewIcon", "", 0),
      SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
      SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
      SD_BUS_SIGNAL("NewToolTip", "", 0),
      SD_BUS_SIGNAL("NewStatus", "s", 0),
      SD_BUS_VTABLE_END,
  };
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_add_object_vtable(bus, &slot, kItemPath, kItemInterface, vtable, this);
  if (r < 0) {
    debuglog("Notification icon: cannot add its object (%s)", BusErrorText(r).c_str());
    return;
  }
  // object_ being set is also what lets Emit send signals.
  object_.reset(slot);
  // Every change of the watcher's owner: a panel that starts (again) gets the item again.
  r = sd_bus_match_signal_async(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameOwnerChanged", &NotifierItem::OnWatcherOwner, nullptr, this);
  // Without the match the item still registers once it has its name; it just is not registered
  // again when a watcher restarts.
  if (r >= 0) watcherMatch_.reset(slot);
  // The reply arrives in OnNameAcquired, which makes the first registration.
  r = sd_bus_request_name_async(bus, &slot, serviceName_.c_str(), 0, &NotifierItem::OnNameAcquired, this);
  if (r < 0) {
    debuglog("Notification icon: cannot ask for the name %s (%s)", serviceName_.c_str(), BusErrorText(r).c_str());
    return;
  }
  nameRequest_.reset(slot);
}

// The request is answered, so its slot is dropped either way. Only a granted name sets named_ and
// leads to Register.
int NotifierItem::OnNameAcquired(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto& item = *static_cast<NotifierItem*>(userdata);
  item.nameRequest_.reset();
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    debuglog("Notification icon: the name %s was refused (%s)", item.serviceName_.c_str(), BusReplyError(reply).c_str());
    return 0;
  }
  item.named_ = true;
  item.Register();
  return 0;
}

// NameOwnerChanged carries the name, its old owner and its new owner.
int NotifierItem::OnWatcherOwner(sd_bus_message* signal, void* userdata, sd_bus_error*) {
  auto& item = *static_cast<NotifierItem*>(userdata);
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
  // An empty new owner means the name went away. ("org.kde.StatusNotifierWatcher", "", ":1.42")
  // leads to a registration; (..., ":1.42", "") is ignored.
  if (std::strcmp(name, kWatcherName) != 0 || newOwner[0] == '\0') return 0;
  debuglog("StatusNotifierWatcher appeared: registering the notification icon");
  // Before the name is granted, OnNameAcquired makes the first registration instead.
  if (item.named_) item.Register();
  return 0;
}

void NotifierItem::Register() {
  sd_bus* bus = connection_.bus();
  // Needs a bus and a shown item; the watcher is told the item's service name.
  if (bus == nullptr || !shown_) return;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, kWatcherName, kWatcherPath, kWatcherName,
                                         "RegisterStatusNotifierItem");
  const BusMessage call(raw);
  if (r >= 0) r = sd_bus_message_append(call.get(), "s", serviceName_.c_str());
  // A missing watcher is not started for us: the item waits for a panel to start one.
  if (r >= 0) r = sd_bus_message_set_auto_start(call.get(), 0);
  sd_bus_slot* slot = nullptr;
  if (r >= 0) r = sd_bus_call_async(bus, &slot, call.get(), &NotifierItem::OnRegistered, this, 0);
  if (r < 0) {
    debuglog("Notification icon: cannot register (%s)", BusErrorText(r).c_str());
    return;
  }
  // Replacing the slot releases any earlier registration still pending, so at most one waits for a
  // reply.
  registration_.reset(slot);
}

// The missing-watcher line is logged at most once per item, since toldNoWatcher_ is never cleared,
// not even by a later success.
int NotifierItem::OnRegistered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto& item = *static_cast<NotifierItem*>(userdata);
  item.registration_.reset();
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    if (!item.toldNoWatcher_) {
      debuglog("No StatusNotifierWatcher on the session bus (%s): no notification icon until a panel starts one",
               BusReplyError(reply).c_str());
    }
    item.toldNoWatcher_ = true;
    return 0;
  }
  debuglog("Notification icon registered as %s", item.serviceName_.c_str());
  return 0;
}

// The new values are kept even when nothing is emitted. Each signal only tells the panel to read
// IconPixmap or ToolTip again.
void NotifierItem::Update(const std::string& tooltip, std::vector<Pixmap> icon) {
  tooltip_ = tooltip;
  icon_ = std::move(icon);
  Emit("NewIcon");
  Emit("NewToolTip");
}

// Does nothing until Show has added the object; the signal has no arguments, and its result goes
// unchecked.
void NotifierItem::Emit(const char* signal) {
  sd_bus* bus = connection_.bus();
  if (bus == nullptr || !object_) return;
  sd_bus_emit_signal(bus, kItemPath, kItemInterface, signal, nullptr);
}

void NotifierItem::Remove() {
  sd_bus* bus = connection_.bus();
  // The name is released without waiting for a reply, and only when it was granted.
  if (bus != nullptr && named_) sd_bus_release_name_async(bus, nullptr, serviceName_.c_str(), nullptr, nullptr);
  named_ = false;
  // Dropping the slots cancels pending replies, ends the watcher match and removes the object.
  // shown_ turns false so that Show can put the item back, with tooltip_ and icon_ kept.
  registration_.reset();
  nameRequest_.reset();
  watcherMatch_.reset();
  object_.reset();
  shown_ = false;
}

}  // namespace zek
