// The notification icon as a StatusNotifierItem on the session bus: its properties (id,
// title, tooltip, icon pixmaps, the menu's object), its activation (a left click) and its
// registration with the panel's StatusNotifierWatcher, made again whenever a watcher appears.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/message.h"
#include "platform/desktop/busconnection.h"
#include "platform/desktop/iconfile.h"
#include "platform/desktop/sdbus.h"

namespace zek {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

class NotifierItem {
 public:
  // Clicks go into `inbox`.
  NotifierItem(BusConnection& connection, MessageQueue& inbox);
  NotifierItem(const NotifierItem&) = delete;
  NotifierItem& operator=(const NotifierItem&) = delete;

  // Puts the item on the bus under its own name and registers it with the watcher.
  void Show(const std::string& tooltip, std::vector<Pixmap> icon);
  // A new tooltip and icon image, announced to the panel.
  void Update(const std::string& tooltip, std::vector<Pixmap> icon);
  // Takes the item off the bus: the panel drops the icon.
  void Remove();

  const std::string& serviceName() const { return serviceName_; }

 private:
  static int GetProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                         sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnActivate(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnIgnoredClick(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnNameAcquired(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnWatcherOwner(sd_bus_message* signal, void* userdata, sd_bus_error* error);
  static int OnRegistered(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  void Register();
  void Emit(const char* signal);

  BusConnection& connection_;
  MessageQueue& inbox_;
  std::string serviceName_;
  std::string tooltip_;
  std::vector<Pixmap> icon_;
  bool shown_ = false;
  bool named_ = false;          // the bus gave us serviceName_
  bool toldNoWatcher_ = false;  // the log has said that no watcher runs
  BusSlot object_;
  BusSlot nameRequest_;
  BusSlot watcherMatch_;
  BusSlot registration_;
};

}  // namespace zek
