// The one connection to the user's session bus that the icon, its menu, the media player
// interface and desktop notifications share. It never waits on the bus while the player
// plays: messages are handled once per pass of the main loop, as far as they have arrived.
//
// Main thread only.
#pragma once

#include <systemd/sd-bus.h>

#include <functional>
#include <string>

namespace zek {

constexpr int kBusProcessPerPass = 256;  // messages handled in one pass at most

class BusConnection {
 public:
  BusConnection() = default;
  ~BusConnection();  // closes without waiting
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  // Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). The
  // connection completes in later passes. False, with the reason in *error, when there is no
  // bus to connect to.
  bool Open(std::string* error);
  // Null when not open or lost.
  sd_bus* bus() const { return bus_; }
  // Handles what has arrived, without waiting. False (and closed) once the connection is lost,
  // with the reason in *error.
  bool Process(std::string* error);
  // Before the program ends: handles the bus for at most `ms` until nothing waits to be written
  // and `busy` (may be empty) answers false.
  void Settle(int ms, const std::function<bool()>& busy);
  void Close();

 private:
  sd_bus* bus_ = nullptr;
};

}  // namespace zek
