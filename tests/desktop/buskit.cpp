// The private bus and the desktop's side of it for the desktop tests.
#include "tests/desktop/buskit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zek::test {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Writes a session-bus config into the temp dir and starts dbus-daemon on it. The config listens
// on a socket there, uses EXTERNAL auth, and allows any send, eavesdropping and name ownership.
// The daemon prints its address to a pipe. On success the address goes into
// DBUS_SESSION_BUS_ADDRESS, so code under test that opens the session bus reaches this daemon. On
// any failure the constructor returns before setting address_ or the environment.
PrivateBus::PrivateBus() {
  const std::string config = dir_.file("bus.conf");
  {
    std::ofstream out(config);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
        << dir_.path().string()
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  }
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  // In the child, the pipe's write end is passed to the daemon by number as text. pipe() did not
  // set close-on-exec, so that descriptor survives execlp.
  if (pid_ == 0) {
    close(fds[0]);
    // Its notes (such as a file limit it may not raise) go to its own file, not the test's output.
    const int notes = open(dir_.file("daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (notes >= 0) dup2(notes, STDERR_FILENO);
    const std::string configArg = "--config-file=" + config;
    const std::string printArg = "--print-address=" + std::to_string(fds[1]);
    execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", printArg.c_str(), static_cast<char*>(nullptr));
    // _exit, not exit, so a failed exec runs none of the parent's exit handlers and flushes none
    // of its copied stdio buffers.
    _exit(127);
  }
  // Closing the parent's copy of the write end means a daemon that dies without printing gives
  // end-of-file, and the loop stops at once instead of waiting for the deadline.
  close(fds[1]);
  std::string line;
  const auto deadline = Clock::now() + std::chrono::seconds(kBusWaitSeconds);
  while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd item{fds[0], POLLIN, 0};
    // The 100 ms poll makes the deadline get checked at least that often while nothing arrives.
    if (poll(&item, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // Only the first line is taken, without its newline.
  const std::size_t end = line.find('\n');
  if (end == std::string::npos) return;
  address_ = line.substr(0, end);
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

// Unsets the variable rather than restoring any earlier value, then terminates the daemon and
// reaps it with waitpid so no zombie is left.
PrivateBus::~PrivateBus() {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// Creates a connection, points it at address, marks it as a bus client (so starting it registers
// with the daemon and gets a unique name) and starts it. Any failing step returns null.
OwnedBus ConnectTo(const std::string& address) {
  sd_bus* raw = nullptr;
  if (sd_bus_new(&raw) < 0) return nullptr;
  OwnedBus bus(raw);
  if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0) {
    return nullptr;
  }
  return bus;
}

// std::erase drops every copy of the pointer, so a bus added twice is fully removed.
void BusPump::Remove(sd_bus* bus) { std::erase(buses_, bus); }

// sd_bus_process returns a positive value while it handled something, so each bus is drained until
// it has no work left or reports an error. The extra work then runs once per round.
void BusPump::Round() {
  for (sd_bus* bus : buses_) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
  }
  if (extra_) extra_();
}

// done is checked before the deadline, so a condition already met returns true even when the time
// is up. The poll timeout ignores sd-bus's own timers; the 5 ms cap keeps rounds and the extra
// work frequent.
bool BusPump::Until(const std::function<bool()>& done, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    Round();
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::vector<pollfd> items;
    for (sd_bus* bus : buses_) {
      items.push_back(pollfd{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0});
    }
    poll(items.data(), items.size(), 5);  // short: the extra work and child processes are polled too
  }
}

// The seconds limit is ms / 1000 + 2, which always lies past ms (1500 ms gives 3 s), so the clock
// condition ends the wait.
void BusPump::For(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  Until([until] { return Clock::now() >= until; }, ms / 1000 + 2);
}

// The pump holds only raw pointers, so the bus is registered only when the connection succeeded.
Client::Client(const std::string& address, BusPump& pump) : bus_(ConnectTo(address)), pump_(pump) {
  if (bus_) pump_.Add(bus_.get());
}

// The body runs before bus_ is destroyed, so the slots are released and the pump forgets the bus
// while the connection still exists.
Client::~Client() {
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  if (bus_) pump_.Remove(bus_.get());
}

namespace {

struct PendingReply {
  sd_bus_message* reply = nullptr;
};

// Takes its own reference so the reply outlives the callback that lends it.
int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  static_cast<PendingReply*>(userdata)->reply = sd_bus_message_ref(reply);
  return 0;
}

}  // namespace

// Sends the call asynchronously with sd-bus's default timeout, then pumps until the reply arrives;
// error replies arrive here too. If the pump gives up, pending.reply is still null and null is
// returned. The slot is released before pending leaves scope, so the callback cannot write into a
// dead stack frame.
OwnedMessage Client::Call(const std::string& destination, const std::string& path, const std::string& interface,
                          const std::string& member, const std::function<void(sd_bus_message*)>& append) {
  if (!bus_) return nullptr;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus_.get(), &raw, destination.c_str(), path.c_str(), interface.c_str(),
                                     member.c_str()) < 0) {
    return nullptr;
  }
  const OwnedMessage call(raw);
  if (append) append(raw);
  PendingReply pending;
  sd_bus_slot* slot = nullptr;
  if (sd_bus_call_async(bus_.get(), &slot, raw, &OnReply, &pending, 0) < 0) return nullptr;
  pump_.Until([&pending] { return pending.reply != nullptr; });
  sd_bus_slot_unref(slot);
  return OwnedMessage(pending.reply);
}

// Properties.Get with (interface, property). An error reply gives null. On success the message is
// left inside the variant, so callers read the value directly.
OwnedMessage Client::Get(const std::string& destination, const std::string& path, const std::string& interface,
                         const std::string& property) {
  OwnedMessage reply = Call(destination, path, "org.freedesktop.DBus.Properties", "Get", [&](sd_bus_message* m) {
    sd_bus_message_append(m, "ss", interface.c_str(), property.c_str());
  });
  if (!reply || sd_bus_message_is_method_error(reply.get(), nullptr)) return nullptr;
  if (sd_bus_message_enter_container(reply.get(), 'v', nullptr) < 0) return nullptr;
  return reply;
}

std::string Client::GetString(const std::string& destination, const std::string& path, const std::string& interface,
                              const std::string& property) {
  const OwnedMessage reply = Get(destination, path, interface, property);
  const char* text = nullptr;
  // "<error>" marks both a missing reply and a value that is not a string.
  if (!reply || sd_bus_message_read_basic(reply.get(), 's', &text) < 0) return "<error>";
  return text;
}

// The ToolTip struct is (icon name, pixmaps, title, text). The pixmaps are skipped and only the
// title is returned.
std::string Client::Tooltip(const std::string& item) {
  const OwnedMessage reply = Get(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
  const char* icon = nullptr;
  const char* title = nullptr;
  const char* text = nullptr;
  if (!reply || sd_bus_message_enter_container(reply.get(), 'r', "sa(iiay)ss") < 0 ||
      sd_bus_message_read(reply.get(), "s", &icon) < 0 || sd_bus_message_skip(reply.get(), "a(iiay)") < 0 ||
      sd_bus_message_read(reply.get(), "ss", &title, &text) < 0) {
    return "<error>";
  }
  return title;
}

// For PropertiesChanged, the name of each changed property is appended to changed_; the interface
// is not checked and the invalidated list is not read. Then every counter whose member name equals
// this signal's member is bumped, whatever the path.
int Client::OnSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto& client = *static_cast<Client*>(userdata);
  const std::string member = sd_bus_message_get_member(message);
  if (member == "PropertiesChanged") {
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) >= 0 && sd_bus_message_enter_container(message, 'a', "{sv}") >= 0) {
      while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        sd_bus_message_read(message, "s", &name);
        client.changed_.emplace_back(name);
        sd_bus_message_skip(message, "v");
        sd_bus_message_exit_container(message);
      }
    }
  }
  for (auto& [name, count] : client.counts_) {
    if (name == member) ++count;
  }
  return 0;
}

// Matches the member at path from any sender and interface. If the match fails, the counter stays
// at 0. The slot is kept so the destructor can release it.
void Client::CountSignals(const std::string& path, const std::string& member) {
  counts_.emplace_back(member, 0);
  sd_bus_slot* slot = nullptr;
  if (sd_bus_match_signal(bus_.get(), &slot, nullptr, path.c_str(), nullptr, member.c_str(), &Client::OnSignal, this) >= 0) {
    slots_.push_back(slot);
  }
}

int Client::signals(const std::string& member) const {
  for (const auto& [name, count] : counts_) {
    if (name == member) return count;
  }
  return 0;
}

// Serves org.kde.StatusNotifierWatcher on its own connection. The static vtable is shared by every
// instance, and the this pointer as userdata tells them apart. The object is added before the name
// is requested, so calls that arrive once the name is owned find it. owned_ records whether the
// name was granted.
Watcher::Watcher(const std::string& address, BusPump& pump) : bus_(ConnectTo(address)), pump_(pump) {
  if (!bus_) return;
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", &Watcher::OnRegister, 0),
      SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", &Watcher::OnRegister, 0),
      SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", &Watcher::GetProperty, 0, 0),
      SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", &Watcher::GetProperty, 0, 0),
      SD_BUS_PROPERTY("ProtocolVersion", "i", &Watcher::GetProperty, 0, 0),
      SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
      SD_BUS_VTABLE_END,
  };
  if (sd_bus_add_object_vtable(bus_.get(), &object_, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", vtable,
                               this) < 0) {
    return;
  }
  owned_ = sd_bus_request_name(bus_.get(), "org.kde.StatusNotifierWatcher", 0) >= 0;
  pump_.Add(bus_.get());
}

Watcher::~Watcher() {
  if (bus_) pump_.Remove(bus_.get());
  sd_bus_slot_unref(object_);
}

// Both register methods land here, but only item registrations are recorded; host registrations
// are just answered. A negative errno return makes sd-bus answer with an error.
int Watcher::OnRegister(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const char* service = nullptr;
  if (sd_bus_message_read(call, "s", &service) < 0) return -EINVAL;
  if (std::strcmp(sd_bus_message_get_member(call), "RegisterStatusNotifierItem") == 0) {
    static_cast<Watcher*>(userdata)->registrations_.emplace_back(service);
  }
  return sd_bus_reply_method_return(call, nullptr);
}

// ProtocolVersion is 0 and a host always counts as registered. Any other property gets the
// recorded item names in arrival order. The first failure stops further appends and is returned.
int Watcher::GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                         void* userdata, sd_bus_error*) {
  const auto& watcher = *static_cast<Watcher*>(userdata);
  if (std::strcmp(property, "ProtocolVersion") == 0) return sd_bus_message_append(reply, "i", 0);
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0) return sd_bus_message_append(reply, "b", 1);
  int r = sd_bus_message_open_container(reply, 'a', "s");
  for (const std::string& name : watcher.registrations_) {
    if (r >= 0) r = sd_bus_message_append(reply, "s", name.c_str());
  }
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

NotificationServer::NotificationServer(const std::string& address, BusPump& pump, bool markup)
    : bus_(ConnectTo(address)), pump_(pump), markup_(markup) {
  if (!bus_) return;
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("GetCapabilities", "", "as", &NotificationServer::OnCapabilities, 0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &NotificationServer::OnNotify, 0),
      SD_BUS_VTABLE_END,
  };
  if (sd_bus_add_object_vtable(bus_.get(), &object_, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               vtable, this) < 0) {
    return;
  }
  owned_ = sd_bus_request_name(bus_.get(), "org.freedesktop.Notifications", 0) >= 0;
  pump_.Add(bus_.get());
}

NotificationServer::~NotificationServer() {
  if (bus_) pump_.Remove(bus_.get());
  sd_bus_slot_unref(object_);
}

// The array reply gives its element count before the strings.
int NotificationServer::OnCapabilities(sd_bus_message* call, void* userdata, sd_bus_error*) {
  if (static_cast<NotificationServer*>(userdata)->markup_) {
    return sd_bus_reply_method_return(call, "as", 2, "body", "body-markup");
  }
  return sd_bus_reply_method_return(call, "as", 1, "body");
}

// Reads only the first five arguments; actions, hints and timeout are left unread. replaces is
// ignored, and the reply id is the number received so far, so successive calls get 1, 2, 3 and so
// on.
int NotificationServer::OnNotify(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto& server = *static_cast<NotificationServer*>(userdata);
  const char* appName = nullptr;
  std::uint32_t replaces = 0;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  if (sd_bus_message_read(call, "susss", &appName, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
  server.received_.push_back(Notification{appName, icon, summary, body});
  return sd_bus_reply_method_return(call, "u", static_cast<std::uint32_t>(server.received_.size()));
}

}  // namespace zek::test
