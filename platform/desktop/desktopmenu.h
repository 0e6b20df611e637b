// The notification icon's menu ("Next", "Quit") as a com.canonical.dbusmenu object, which the
// panel shows itself; a "clicked" event on an item is the menu's command. The items' ids are
// the menu command ids (kMenuNext, kMenuQuit); the root is 0.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/message.h"
#include "platform/desktop/busconnection.h"
#include "platform/desktop/sdbus.h"

namespace zek {

constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

struct MenuItem {
  int id;
  const char* label;
};

// The menu's items in their order.
const std::vector<MenuItem>& MenuItems();

class DesktopMenu {
 public:
  // Chosen commands go into `inbox`.
  DesktopMenu(BusConnection& connection, MessageQueue& inbox) : connection_(connection), inbox_(inbox) {}
  DesktopMenu(const DesktopMenu&) = delete;
  DesktopMenu& operator=(const DesktopMenu&) = delete;

  // Puts the menu object at kMenuPath (notifieritem.h) on the bus.
  void Show();
  void Remove() { object_.reset(); }

 private:
  static int GetProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                         sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnGetLayout(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnGetGroupProperties(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnGetItemProperty(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnEvent(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnEventGroup(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnAboutToShow(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnAboutToShowGroup(sd_bus_message* call, void* userdata, sd_bus_error* error);
  // A "clicked" event on `id` becomes the command; false for an id that is no item.
  bool Event(int id, const char* eventId);

  BusConnection& connection_;
  MessageQueue& inbox_;
  BusSlot object_;
};

}  // namespace zek
