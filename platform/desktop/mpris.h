// The player as an MPRIS 2 media player on the session bus (org.mpris.MediaPlayer2.zekplay,
// or with ".instance<pid>" when that name is taken): the media keys and desktop players'
// controls become player messages, and the state of each pass is published with
// PropertiesChanged.
//
// Main thread only.
#pragma once

#include <string>

#include "app/mediastate.h"
#include "app/message.h"
#include "platform/desktop/busconnection.h"
#include "platform/desktop/sdbus.h"

namespace zek {

constexpr const char* kMprisName = "org.mpris.MediaPlayer2.zekplay";
constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
constexpr const char* kMprisRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kMprisPlayerInterface = "org.mpris.MediaPlayer2.Player";

class Mpris {
 public:
  // Commands go into `inbox`.
  Mpris(BusConnection& connection, MessageQueue& inbox) : connection_(connection), inbox_(inbox) {}
  Mpris(const Mpris&) = delete;
  Mpris& operator=(const Mpris&) = delete;

  // Puts the objects on the bus and asks for the name.
  void Start();
  // The state of this pass; what changed is announced.
  void Publish(const MediaState& state);

  const std::string& name() const { return name_; }

 private:
  static int GetProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                         sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int SetRate(sd_bus* bus, const char* path, const char* interface, const char* property,
                     sd_bus_message* value, void* userdata, sd_bus_error* error);
  static int SetVolume(sd_bus* bus, const char* path, const char* interface, const char* property,
                       sd_bus_message* value, void* userdata, sd_bus_error* error);
  static int OnCommand(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnIgnored(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnOpenUri(sd_bus_message* call, void* userdata, sd_bus_error* error);
  static int OnNameReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  void RequestName(std::string name);

  BusConnection& connection_;
  MessageQueue& inbox_;
  MediaState state_;
  std::string name_;  // asked for or owned
  BusSlot root_;
  BusSlot player_;
  BusSlot nameRequest_;
};

}  // namespace zek
