// The MPRIS 2 root and player interfaces.
#include "platform/desktop/mpris.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "app/desktopinput.h"
#include "base/debuglog.h"

namespace zek {
namespace {

// Replies to the bus's RequestName call. Any answer other than these two counts as not owning the
// name.
constexpr std::uint32_t kNameReplyPrimaryOwner = 1;  // RequestName's answers
constexpr std::uint32_t kNameReplyAlreadyOwner = 4;

// The method names that are plain commands, and what they are.
struct CommandMethod {
  const char* member;
  MediaCommand command;
};
constexpr CommandMethod kCommandMethods[] = {
    {"Next", MediaCommand::Next},   {"Previous", MediaCommand::Previous},   {"Pause", MediaCommand::Pause},
    {"PlayPause", MediaCommand::PlayPause}, {"Stop", MediaCommand::Stop}, {"Play", MediaCommand::Play},
    {"Quit", MediaCommand::Quit},   {"Raise", MediaCommand::Raise},
};

// With no track the dictionary is empty. Otherwise trackid and title are always added, the url
// only when it is non-empty, and the length only when it is non-negative; lengthUs -1 omits
// mpris:length.
int AppendMetadata(sd_bus_message* reply, const MediaTrack& track) {
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (track.trackId != kNoTrackId) {
    // Sent with type "o", so trackId must be a valid object path or the append fails and the
    // getter returns that error.
    if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", track.trackId.c_str());
    if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", track.title.c_str());
    if (r >= 0 && !track.url.empty()) r = sd_bus_message_append(reply, "{sv}", "xesam:url", "s", track.url.c_str());
    if (r >= 0 && track.lengthUs >= 0) {
      r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", static_cast<std::int64_t>(track.lengthUs));
    }
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

}  // namespace

void Mpris::Start() {
  sd_bus* bus = connection_.bus();
  if (bus == nullptr || root_) return;
  // Constant properties are not announced. The others are listed by Publish when they change.
  // Position has neither flag and is read on demand.
  constexpr auto kConst = SD_BUS_VTABLE_PROPERTY_CONST;
  constexpr auto kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
  static const sd_bus_vtable rootVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("CanQuit", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("CanRaise", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("HasTrackList", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("Identity", "s", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("DesktopEntry", "s", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("SupportedUriSchemes", "as", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("SupportedMimeTypes", "as", &Mpris::GetProperty, 0, kConst),
      SD_BUS_METHOD("Raise", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Quit", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };
  static const sd_bus_vtable playerVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("PlaybackStatus", "s", &Mpris::GetProperty, 0, kChanges),
      SD_BUS_WRITABLE_PROPERTY("Rate", "d", &Mpris::GetProperty, &Mpris::SetRate, 0, kChanges),
      SD_BUS_PROPERTY("Metadata", "a{sv}", &Mpris::GetProperty, 0, kChanges),
      SD_BUS_WRITABLE_PROPERTY("Volume", "d", &Mpris::GetProperty, &Mpris::SetVolume, 0, kChanges),
      SD_BUS_PROPERTY("Position", "x", &Mpris::GetProperty, 0, 0),
      SD_BUS_PROPERTY("MinimumRate", "d", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("MaximumRate", "d", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("CanGoNext", "b", &Mpris::GetProperty, 0, kChanges),
      SD_BUS_PROPERTY("CanGoPrevious", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("CanPlay", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("CanPause", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("CanSeek", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_PROPERTY("CanControl", "b", &Mpris::GetProperty, 0, kConst),
      SD_BUS_METHOD("Next", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Previous", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Pause", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("PlayPause", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Stop", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Play", "", "", &Mpris::OnCommand, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Seek", "x", "", &Mpris::OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("SetPosition", "ox", "", &Mpris::OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("OpenUri", "s", "", &Mpris::OnOpenUri, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("Seeked", "x", 0),
      SD_BUS_VTABLE_END,
  };
  sd_bus_slot* slot = nullptr;
  // Registers the root, then the player, both with `this` as userdata.
  int r = sd_bus_add_object_vtable(bus, &slot, kMprisPath, kMprisRootInterface, rootVtable, this);
  if (r >= 0) root_.reset(slot);
  // `slot` is reused: root_ already holds the first registration.
  if (r >= 0) r = sd_bus_add_object_vtable(bus, &slot, kMprisPath, kMprisPlayerInterface, playerVtable, this);
  // On any failure root_ is dropped too, so both objects are on the bus or neither, and an empty
  // root_ lets a later Start try again.
  if (r < 0) {
    debuglog("Media player interface: cannot add its objects (%s)", BusErrorText(r).c_str());
    root_.reset();
    return;
  }
  player_.reset(slot);
  // The name is asked for only once both objects are registered.
  RequestName(kMprisName);
}

// name_ is set before the request so OnNameReply can tell which name was asked for. Storing the
// new slot replaces the earlier request's slot.
void Mpris::RequestName(std::string name) {
  name_ = std::move(name);
  sd_bus_slot* slot = nullptr;
  const int r = sd_bus_request_name_async(connection_.bus(), &slot, name_.c_str(), 0, &Mpris::OnNameReply, this);
  if (r < 0) {
    debuglog("Media player interface: cannot ask for the name %s (%s)", name_.c_str(), BusErrorText(r).c_str());
    return;
  }
  nameRequest_.reset(slot);
}

int Mpris::OnNameReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto& mpris = *static_cast<Mpris*>(userdata);
  // The request has been answered, so its slot is no longer needed.
  mpris.nameRequest_.reset();
  std::uint32_t answer = 0;
  if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "u", &answer) >= 0 &&
      (answer == kNameReplyPrimaryOwner || answer == kNameReplyAlreadyOwner)) {
    debuglog("Media player interface on the session bus as %s", mpris.name_.c_str());
    return 0;
  }
  // Only the base name leads to a second request, so there is at most one fallback. With pid 4242
  // it asks for org.mpris.MediaPlayer2.zekplay.instance4242. A refused fallback name is only
  // logged.
  if (mpris.name_ == kMprisName) {  // another player has it: this one takes its own
    mpris.RequestName(std::string(kMprisName) + ".instance" + std::to_string(getpid()));
    return 0;
  }
  debuglog("Media player interface: the name %s was refused (%s)", mpris.name_.c_str(),
           sd_bus_message_is_method_error(reply, nullptr) ? BusReplyError(reply).c_str() : "taken");
  return 0;
}

// Serves both tables from state_, the last state Publish stored. A name it does not know returns
// -ENOENT.
int Mpris::GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                       sd_bus_error*) {
  const MediaState& state = static_cast<Mpris*>(userdata)->state_;
  const std::string_view name = property;
  if (name == "CanQuit" || name == "CanPlay" || name == "CanPause" || name == "CanControl") {
    return sd_bus_message_append(reply, "b", 1);
  }
  if (name == "CanRaise" || name == "HasTrackList" || name == "CanGoPrevious" || name == "CanSeek") {
    return sd_bus_message_append(reply, "b", 0);
  }
  if (name == "Identity") return sd_bus_message_append(reply, "s", "ZEKPlay");
  if (name == "DesktopEntry") return sd_bus_message_append(reply, "s", "zekplay");
  // The 1 is the array's element count, followed by that many strings.
  if (name == "SupportedUriSchemes") return sd_bus_message_append(reply, "as", 1, "file");
  if (name == "SupportedMimeTypes") return sd_bus_message_append(reply, "as", 1, "audio/x-zekplay");
  if (name == "PlaybackStatus") return sd_bus_message_append(reply, "s", PlaybackStatusName(state.status));
  // Rate, its bounds and Volume all read 1.0, since SetRate keeps nothing and SetVolume refuses.
  if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate" || name == "Volume") {
    return sd_bus_message_append(reply, "d", 1.0);
  }
  if (name == "Metadata") return AppendMetadata(reply, state.track);
  if (name == "Position") return sd_bus_message_append(reply, "x", static_cast<std::int64_t>(state.positionUs));
  if (name == "CanGoNext") return sd_bus_message_append(reply, "b", state.canGoNext ? 1 : 0);
  return -ENOENT;
}

// Reads the value so the message is consumed and returns that result. Nothing is stored, so Rate
// still reads 1.0.
int Mpris::SetRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error*) {
  double rate = 0.0;
  // Only 1 is a rate this player has; any other is ignored, as media players do.
  return sd_bus_message_read(value, "d", &rate);
}

// Refused with NotSupported, so Volume stays at 1.0.
int Mpris::SetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message*, void*, sd_bus_error* error) {
  return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED,
                          "ZEKPlay sets each song's level itself; use the system's volume control");
}

// Every member in the table pushes the message MediaCommandMessage gives, if any. The caller gets
// an empty reply in every case.
int Mpris::OnCommand(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto& mpris = *static_cast<Mpris*>(userdata);
  const char* member = sd_bus_message_get_member(call);
  for (const CommandMethod& method : kCommandMethods) {
    if (std::strcmp(member, method.member) != 0) continue;
    const std::optional<Message> message = MediaCommandMessage(method.command);
    if (message) mpris.inbox_.push_back(*message);
  }
  return sd_bus_reply_method_return(call, nullptr);
}

int Mpris::OnIgnored(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, nullptr);  // CanSeek is false: a seek has no effect
}

// OpenUriMessage decides whether the URI can be handed over. Its reason goes into the InvalidArgs
// error; on success the message is queued and the call gets an empty reply.
int Mpris::OnOpenUri(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  const char* uri = nullptr;
  const int r = sd_bus_message_read(call, "s", &uri);
  if (r < 0) return r;
  Message handOver;
  std::string why;
  if (!OpenUriMessage(uri, &handOver, &why)) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "cannot open %s: %s", uri, why.c_str());
  }
  static_cast<Mpris*>(userdata)->inbox_.push_back(std::move(handOver));
  return sd_bus_reply_method_return(call, nullptr);
}

// state_ is stored before the bus checks, so property reads return this pass's state even when
// nothing can be emitted. Changes are found by comparing with the previous state.
void Mpris::Publish(const MediaState& state) {
  const MediaState before = state_;
  state_ = state;
  sd_bus* bus = connection_.bus();
  if (bus == nullptr || !player_) return;
  std::vector<const char*> changed;
  if (state.status != before.status) changed.push_back("PlaybackStatus");
  if (!(state.track == before.track)) changed.push_back("Metadata");
  if (state.canGoNext != before.canGoNext) changed.push_back("CanGoNext");
  if (!changed.empty()) {
    // The name list is null-terminated as a strv. Example: only the status changed gives
    // {"PlaybackStatus", nullptr}.
    changed.push_back(nullptr);
    sd_bus_emit_properties_changed_strv(bus, kMprisPath, kMprisPlayerInterface, const_cast<char**>(changed.data()));
  }
  // A song that loops jumps back: players that count the position on by themselves learn it.
  if (state.track == before.track && state.loopCount > before.loopCount) {
    // Sent only while the same track plays and loopCount has grown, carrying the position after
    // the jump.
    sd_bus_emit_signal(bus, kMprisPath, kMprisPlayerInterface, "Seeked", "x",
                       static_cast<std::int64_t>(state.positionUs));
  }
}

}  // namespace zek
