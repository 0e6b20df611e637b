// A private session bus for the desktop tests, and the desktop's side of it: a client that
// reads the player's properties and calls its methods, a StatusNotifierWatcher that records
// registrations, and a notification server that records notifications. Every wait pumps all
// of them (and whatever `pump` adds), so one thread plays every part.
#pragma once

#include <systemd/sd-bus.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace zek::test {

constexpr int kBusWaitSeconds = 20;  // a generous bound for hangs, never for speed

// dbus-daemon on a private socket, without service activation, while this object lives.
// DBUS_SESSION_BUS_ADDRESS points at it meanwhile.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// One connection to the private bus. Null when it could not connect.
struct BusFree {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using OwnedBus = std::unique_ptr<sd_bus, BusFree>;
OwnedBus ConnectTo(const std::string& address);

struct MessageFree {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using OwnedMessage = std::unique_ptr<sd_bus_message, MessageFree>;

class Watcher;
class NotificationServer;

// Connections handled together while a test waits.
class BusPump {
 public:
  void Add(sd_bus* bus) { buses_.push_back(bus); }
  void Remove(sd_bus* bus);
  // Extra work per round (the in-process front end's Poll).
  void Also(std::function<void()> work) { extra_ = std::move(work); }
  // Handles everything until `done` holds, at most `seconds`. False on the timeout.
  bool Until(const std::function<bool()>& done, int seconds = kBusWaitSeconds);
  // Handles everything for `ms`.
  void For(int ms);

 private:
  void Round();
  std::vector<sd_bus*> buses_;
  std::function<void()> extra_;
};

// The desktop side that talks to the player.
class Client {
 public:
  Client(const std::string& address, BusPump& pump);
  ~Client();
  sd_bus* bus() const { return bus_.get(); }

  // Calls a method and pumps until the reply; `append` adds the arguments. Null on a timeout;
  // an error reply is returned as it is.
  OwnedMessage Call(const std::string& destination, const std::string& path, const std::string& interface,
                    const std::string& member, const std::function<void(sd_bus_message*)>& append = {});
  // Properties.Get; the reply is entered into its variant. Null on an error or timeout.
  OwnedMessage Get(const std::string& destination, const std::string& path, const std::string& interface,
                   const std::string& property);
  std::string GetString(const std::string& destination, const std::string& path, const std::string& interface,
                        const std::string& property);
  // The title of the item's ToolTip property, "<error>" when it cannot be read.
  std::string Tooltip(const std::string& item);
  // Counts the signals `member` sent from `path`.
  void CountSignals(const std::string& path, const std::string& member);
  int signals(const std::string& member) const;
  // The names of the properties in the PropertiesChanged signals from `path`, in order.
  const std::vector<std::string>& changedProperties() const { return changed_; }

 private:
  static int OnSignal(sd_bus_message* message, void* userdata, sd_bus_error* error);
  OwnedBus bus_;
  BusPump& pump_;
  std::vector<sd_bus_slot*> slots_;
  std::vector<std::pair<std::string, int>> counts_;
  std::vector<std::string> changed_;
};

// Owns org.kde.StatusNotifierWatcher while it lives: a panel.
class Watcher {
 public:
  Watcher(const std::string& address, BusPump& pump);
  ~Watcher();  // the connection closes: the panel has gone
  bool ok() const { return owned_; }
  // The service names registered so far, in order.
  const std::vector<std::string>& registrations() const { return registrations_; }

 private:
  static int OnRegister(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int GetProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                         sd_bus_message* reply, void* userdata, sd_bus_error* error);
  OwnedBus bus_;
  BusPump& pump_;
  sd_bus_slot* object_ = nullptr;
  bool owned_ = false;
  std::vector<std::string> registrations_;
};

// Owns org.freedesktop.Notifications while it lives.
class NotificationServer {
 public:
  NotificationServer(const std::string& address, BusPump& pump, bool markup);
  ~NotificationServer();
  bool ok() const { return owned_; }
  struct Notification {
    std::string appName, icon, summary, body;
  };
  const std::vector<Notification>& received() const { return received_; }

 private:
  static int OnCapabilities(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnNotify(sd_bus_message* call, void* userdata, sd_bus_error* error);
  OwnedBus bus_;
  BusPump& pump_;
  bool markup_;
  sd_bus_slot* object_ = nullptr;
  bool owned_ = false;
  std::vector<Notification> received_;
};

}  // namespace zek::test
