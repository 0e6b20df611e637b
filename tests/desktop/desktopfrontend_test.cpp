// The desktop front end on a private session bus, driven in this process: the item and its
// registrations, the menu, the media player interface, notifications and the icon image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "base/debuglog.h"
#include "platform/desktop/desktopfrontend.h"
#include "support/tempdir.h"
#include "tests/desktop/buskit.h"

namespace zek {
namespace {

// The item's object path and interface, and the player interface of the media player object, as
// the client addresses them in the tests below.
const std::string kItemPath = "/StatusNotifierItem";
const std::string kItemInterface = "org.kde.StatusNotifierItem";
const std::string kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Counts the places where `start` begins a line, at offset 0 or right after a newline. Matches
// inside a line are skipped, and each match moves the search past itself, so matches never
// overlap. For example, "No X\nfoo No X\nNo X" with start "No X" gives 2.
int CountLines(const std::string& log, const std::string& start) {
  int count = 0;
  std::size_t at = 0;
  while ((at = log.find(start, at)) != std::string::npos) {
    if (at == 0 || log[at - 1] == '\n') ++count;
    at += start.size();
  }
  return count;
}

// Each test gets its own dbus-daemon, debug log and pump. The front end is polled from the pump,
// so one thread serves the client, any watcher or notification server, and the player side.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing below can work without the daemon, so the test stops here rather than waiting out
    // every timeout.
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    setdebuglog(dir.file("trace.log").c_str());
    // The front end is only polled once Make has created it. The null check also covers rounds
    // after `frontend.reset()` in the notification test.
    pump.Also([this] {
      if (frontend) frontend->Poll(queue);
    });
  }
  void TearDown() override { disabledebuglog(); }

  // A front end whose media player name is on the bus.
  void Make(bool notifyFailures = false) {
    frontend = std::make_unique<DesktopFrontend>(notifyFailures);
    // The trailing newline makes this match only the plain name. A log line with ".instance<pid>"
    // after it, as a second player takes, does not satisfy the wait.
    ASSERT_TRUE(pump.Until([this] { return log().find("as org.mpris.MediaPlayer2.zekplay\n") != std::string::npos; }));
  }
  // The icon added, with its name on the bus (registered, or told that no watcher runs).
  void ShowIcon() {
    // Either log line counts as the icon being up, because this helper serves tests that run with
    // no StatusNotifierWatcher on the bus.
    frontend->NotifyIcon(IconOp::Add, "ZEKPlay");
    ASSERT_TRUE(pump.Until([this] {
      const std::string text = log();
      return text.find("No StatusNotifierWatcher") != std::string::npos ||
             text.find("Notification icon registered") != std::string::npos;
    }));
  }
  // The whole trace file is reread on each call, so predicates passed to `pump.Until` see lines
  // written during earlier rounds.
  std::string log() const { return test::ReadFile(dir.file("trace.log")); }
  // Waits for the next message the player would receive.
  std::optional<Message> NextMessage() {
    // Waits only 5 seconds, not the default bound, and gives nullopt when nothing arrives.
    // Otherwise the oldest message is taken off the queue.
    if (!pump.Until([this] { return !queue.empty(); }, 5)) return std::nullopt;
    Message message = queue.front();
    queue.pop_front();
    return message;
  }
  // Item and menu calls go to the item's own bus name, built from the process id below.
  test::OwnedMessage CallItem(const std::string& member, const std::function<void(sd_bus_message*)>& append) {
    return client.Call(item, kItemPath, kItemInterface, member, append);
  }
  test::OwnedMessage CallMenu(const std::string& member, const std::function<void(sd_bus_message*)>& append) {
    return client.Call(item, "/MenuBar", "com.canonical.dbusmenu", member, append);
  }
  test::OwnedMessage CallPlayer(const std::string& member, const std::function<void(sd_bus_message*)>& append = {}) {
    return client.Call("org.mpris.MediaPlayer2.zekplay", "/org/mpris/MediaPlayer2", kPlayerInterface, member, append);
  }

  // Members are built in this order. `client` connects using `bus.address()`, so `bus` must come
  // first. `frontend` is destroyed before the client, pump and bus it talks through.
  test::TempDir dir;
  test::PrivateBus bus;
  test::BusPump pump;
  test::Client client{bus.address(), pump};
  std::unique_ptr<DesktopFrontend> frontend;
  MessageQueue queue;
  // With pid 4242 this is "org.kde.StatusNotifierItem-4242-1". The tests expect the suffix 1 for
  // each fixture's front end.
  const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
};

TEST_F(Desktop, ItemRegistersAndItsTooltipNamesTheTitleThenTheSong) {
  // The watcher owns its name before the icon is added, so the item registers directly instead of
  // waiting for a watcher to appear.
  test::Watcher watcher(bus.address(), pump);
  ASSERT_TRUE(watcher.ok());
  Make();
  // The signal counter is set up before the Modify below, so the NewToolTip it causes is caught.
  client.CountSignals(kItemPath, "NewToolTip");
  frontend->NotifyIcon(IconOp::Add, "ZEKPlay");
  ASSERT_TRUE(pump.Until([&] { return !watcher.registrations().empty(); }));
  EXPECT_EQ(watcher.registrations(), std::vector<std::string>{item});
  EXPECT_EQ(client.Tooltip(item), "ZEKPlay");

  frontend->NotifyIcon(IconOp::Modify, "a.zek [1/2] - ZEKPlay");
  // Waits for exactly one NewToolTip. The Add above must not have sent one that this match counts.
  ASSERT_TRUE(pump.Until([&] { return client.signals("NewToolTip") == 1; }));
  EXPECT_EQ(client.Tooltip(item), "a.zek [1/2] - ZEKPlay");
  EXPECT_EQ(watcher.registrations().size(), 1u) << "an update is no new registration";
}

TEST_F(Desktop, ItemIsAnActiveApplicationStatusItemWhoseMenuIsAnObject) {
  Make();
  ShowIcon();
  // Each pair is a string property and the value the item must report.
  const std::pair<std::string, std::string> strings[] = {
      {"Id", "zekplay"}, {"Title", "ZEKPlay"}, {"Category", "ApplicationStatus"}, {"Status", "Active"}};
  for (const auto& [property, value] : strings) {
    EXPECT_EQ(client.GetString(item, kItemPath, kItemInterface, property), value) << property;
  }
  const test::OwnedMessage menu = client.Get(item, kItemPath, kItemInterface, "Menu");
  const char* path = nullptr;
  ASSERT_TRUE(menu && sd_bus_message_read_basic(menu.get(), 'o', &path) >= 0);
  EXPECT_STREQ(path, "/MenuBar");
  const test::OwnedMessage isMenu = client.Get(item, kItemPath, kItemInterface, "ItemIsMenu");
  // Starting at 1 means a read that leaves `value` untouched fails the check for false.
  int value = 1;
  ASSERT_TRUE(isMenu && sd_bus_message_read_basic(isMenu.get(), 'b', &value) >= 0);
  EXPECT_EQ(value, 0);
}

TEST_F(Desktop, WatcherThatStartsLateOrComesBackGetsTheItemEachTime) {
  Make();
  frontend->NotifyIcon(IconOp::Add, "ZEKPlay");
  // No watcher owns the name yet, so Add has to end in this log line rather than a registration.
  ASSERT_TRUE(pump.Until([&] { return log().find("No StatusNotifierWatcher") != std::string::npos; }));

  std::vector<std::string> registrations;
  for (int panel = 0; panel < 2; ++panel) {  // a panel starts, and later restarts
    // Each watcher is destroyed at the end of its iteration, closing its connection. The second
    // one starts after the front end has seen the first one leave.
    test::Watcher watcher(bus.address(), pump);
    ASSERT_TRUE(watcher.ok());
    ASSERT_TRUE(pump.Until([&] { return !watcher.registrations().empty(); })) << "panel " << panel;
    registrations.push_back(watcher.registrations().front());
  }
  EXPECT_EQ(registrations, (std::vector<std::string>{item, item}));
  // The absence at start and the first panel's exit together must produce the "No
  // StatusNotifierWatcher" line only once.
  EXPECT_EQ(CountLines(log(), "No StatusNotifierWatcher"), 1) << log();
}

TEST_F(Desktop, ActivationAndMenuClicksBecomeTheIconsMessages) {
  Make();
  ShowIcon();
  // The arguments are the x and y of the activation. The test expects a left-button-up tray
  // callback.
  CallItem("Activate", [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 10, 20); });
  std::optional<Message> message = NextMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, MessageKind::TrayCallback);
  EXPECT_EQ(message->wParam, kTrayIconId);
  EXPECT_EQ(message->lParam, kLeftButtonUp);

  struct Click {
    int id;
    const char* event;
    bool command;
  };
  // A "clicked" event on a known id must queue one MenuChoice carrying that id. A "hovered" event
  // must queue nothing.
  for (const Click& click : {Click{kMenuNext, "clicked", true}, Click{kMenuQuit, "hovered", false},
                             Click{kMenuQuit, "clicked", true}}) {
    const test::OwnedMessage reply = CallMenu("Event", [&](sd_bus_message* m) {
      // The arguments are the item id, the event name, a string variant of data, and a timestamp
      // of 0.
      sd_bus_message_append(m, "isvu", click.id, click.event, "s", "", 0u);
    });
    ASSERT_TRUE(reply);
    EXPECT_FALSE(sd_bus_message_is_method_error(reply.get(), nullptr));
    // A fixed wait is used because the absence of a message cannot be awaited.
    pump.For(50);
    if (!click.command) {
      EXPECT_TRUE(queue.empty()) << click.event;
      continue;
    }
    ASSERT_EQ(queue.size(), 1u) << click.id;
    EXPECT_EQ(queue.front().kind, MessageKind::MenuChoice);
    EXPECT_EQ(queue.front().wParam, static_cast<std::uint32_t>(click.id));
    queue.clear();
  }
  // Id 99 is none of the menu's items, and the call must fail with InvalidArgs.
  const test::OwnedMessage unknown = CallMenu("Event", [](sd_bus_message* m) {
    sd_bus_message_append(m, "isvu", 99, "clicked", "s", "", 0u);
  });
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(sd_bus_message_is_method_error(unknown.get(), SD_BUS_ERROR_INVALID_ARGS));
}

TEST_F(Desktop, MenuLayoutHoldsExactlyNextThenQuit) {
  Make();
  ShowIcon();
  const test::OwnedMessage reply = CallMenu("GetLayout", [](sd_bus_message* m) {
    // Parent 0 is the root, and depth -1 asks for every level. The empty string array asks for no
    // particular properties.
    sd_bus_message_append(m, "ii", 0, -1);
    sd_bus_message_append(m, "as", 0);
  });
  ASSERT_TRUE(reply);
  ASSERT_FALSE(sd_bus_message_is_method_error(reply.get(), nullptr));
  sd_bus_message* m = reply.get();
  // The reply is a revision, then the root as (id, properties, children). Each child is a variant
  // holding the same structure.
  std::uint32_t revision = 0;
  std::int32_t root = -1;
  ASSERT_GE(sd_bus_message_read(m, "u", &revision), 0);
  ASSERT_GE(sd_bus_message_enter_container(m, 'r', "ia{sv}av"), 0);
  ASSERT_GE(sd_bus_message_read(m, "i", &root), 0);
  EXPECT_EQ(root, 0);
  ASSERT_GE(sd_bus_message_skip(m, "a{sv}"), 0);
  ASSERT_GE(sd_bus_message_enter_container(m, 'a', "v"), 0);
  std::vector<std::pair<int, std::string>> items;
  // The loop ends when entering returns 0 at the end of the children array. For each child, the
  // loop reads the id, picks "label" out of the properties and skips the child's own children.
  while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
    std::int32_t id = 0;
    ASSERT_GE(sd_bus_message_enter_container(m, 'r', "ia{sv}av"), 0);
    ASSERT_GE(sd_bus_message_read(m, "i", &id), 0);
    std::string label;
    ASSERT_GE(sd_bus_message_enter_container(m, 'a', "{sv}"), 0);
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(m, "s", &key);
      if (std::string(key) == "label") {
        const char* text = nullptr;
        sd_bus_message_read(m, "v", "s", &text);
        label = text;
      } else {
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    // Containers close in reverse order of entry: the properties array here, then the struct and
    // the variant after skipping the children.
    sd_bus_message_exit_container(m);
    ASSERT_GE(sd_bus_message_skip(m, "av"), 0);
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
    items.emplace_back(id, label);
  }
  EXPECT_EQ(items, (std::vector<std::pair<int, std::string>>{{kMenuNext, "Next"}, {kMenuQuit, "Quit"}}));
}

TEST_F(Desktop, MediaPlayerCommandsBecomeThePlayersMessages) {
  Make();
  struct Case {
    const char* member;
    std::optional<MessageKind> kind;
    std::uint32_t wParam;
  };
  // Previous has no kind, so it must be accepted but queue nothing. Stop is expected to queue the
  // same MenuChoice as the tray menu's Quit.
  const Case cases[] = {
      {"Next", MessageKind::TrayCallback, kTrayIconId},
      {"PlayPause", MessageKind::TogglePause, 0},
      {"Play", MessageKind::Play, 0},
      {"Pause", MessageKind::Pause, 0},
      {"Stop", MessageKind::MenuChoice, kMenuQuit},
      {"Previous", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const test::OwnedMessage reply = CallPlayer(c.member);
    ASSERT_TRUE(reply) << c.member;
    EXPECT_FALSE(sd_bus_message_is_method_error(reply.get(), nullptr)) << c.member;
    pump.For(20);
    if (!c.kind) {
      EXPECT_TRUE(queue.empty()) << c.member;
      continue;
    }
    ASSERT_EQ(queue.size(), 1u) << c.member;
    EXPECT_EQ(queue.front().kind, *c.kind) << c.member;
    EXPECT_EQ(queue.front().wParam, c.wParam) << c.member;
    queue.clear();
  }
  const test::OwnedMessage quit =
      client.Call("org.mpris.MediaPlayer2.zekplay", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "Quit");
  ASSERT_TRUE(quit);
  // The queued message is awaited here rather than after a fixed wait.
  const std::optional<Message> message = NextMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, MessageKind::MenuChoice);
  EXPECT_EQ(message->wParam, static_cast<std::uint32_t>(kMenuQuit));
}

TEST_F(Desktop, MediaPropertiesFollowEachPassAndAnnounceWhatChanged) {
  Make();
  client.CountSignals("/org/mpris/MediaPlayer2", "PropertiesChanged");
  const std::string mpris = "org.mpris.MediaPlayer2.zekplay";
  const std::string path = "/org/mpris/MediaPlayer2";
  // The test waits for the initial Stopped state, so the counts below start from a settled player.
  ASSERT_TRUE(pump.Until([&] { return client.GetString(mpris, path, kPlayerInterface, "PlaybackStatus") == "Stopped"; }));

  PlayerStatus status;
  status.playing = true;
  // Byte 0xE9 makes the path invalid UTF-8. The title is expected to show U+FFFD in its place,
  // while the URL percent-encodes the raw byte, the space and the '#'.
  status.path = "/songs/caf\xe9 #1.zek";
  status.playlistpos = 0;
  status.playlistcount = 2;
  status.framesPer1600Ticks = 441;  // 1600 ticks are 10 ms
  status.playStart = 1600;
  // The tick comment above means 160000 ticks a second. The gap of 160000 from playStart gives a
  // Position of 1000000 µs, and the gap of 480000 to songEnd gives a length of 3000000 µs.
  status.songTime = 1600 + 160000;  // 1 s in
  status.songEnd = 1600 + 480000;
  frontend->ShowStatus(status);
  ASSERT_TRUE(pump.Until([&] { return client.signals("PropertiesChanged") >= 1; }));
  EXPECT_EQ(client.GetString(mpris, path, kPlayerInterface, "PlaybackStatus"), "Playing");
  // Each name only has to appear somewhere among the announced properties, in any order.
  const auto changed = client.changedProperties();
  for (const char* name : {"PlaybackStatus", "Metadata", "CanGoNext"}) {
    EXPECT_NE(std::find(changed.begin(), changed.end(), name), changed.end()) << name;
  }

  const test::OwnedMessage metadata = client.Get(mpris, path, kPlayerInterface, "Metadata");
  ASSERT_TRUE(metadata);
  std::map<std::string, std::string> texts;
  std::int64_t lengthUs = -1;
  ASSERT_GE(sd_bus_message_enter_container(metadata.get(), 'a', "{sv}"), 0);
  while (sd_bus_message_enter_container(metadata.get(), 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(metadata.get(), "s", &key);
    const char* contents = nullptr;
    char type = 0;
    // The variant's type is peeked first. The length is an int64 "x", and the other entries are
    // read as basic types by their signature letter, so an object path such as the track id is
    // read like a string.
    sd_bus_message_peek_type(metadata.get(), &type, &contents);
    sd_bus_message_enter_container(metadata.get(), 'v', contents);
    if (std::string(contents) == "x") {
      sd_bus_message_read(metadata.get(), "x", &lengthUs);
    } else {
      const char* text = nullptr;
      sd_bus_message_read_basic(metadata.get(), contents[0], &text);
      texts[key] = text;
    }
    sd_bus_message_exit_container(metadata.get());
    sd_bus_message_exit_container(metadata.get());
  }
  // Playlist position 0 is expected to appear as track 1.
  EXPECT_EQ(texts["mpris:trackid"], "/org/zekplay/track/1");
  EXPECT_EQ(texts["xesam:title"], "caf\xEF\xBF\xBD #1.zek") << "not UTF-8: a replacement character";
  EXPECT_EQ(texts["xesam:url"], "file:///songs/caf%E9%20%231.zek");
  EXPECT_EQ(lengthUs, 3000000);
  const test::OwnedMessage position = client.Get(mpris, path, kPlayerInterface, "Position");
  std::int64_t positionUs = -1;
  ASSERT_TRUE(position && sd_bus_message_read(position.get(), "x", &positionUs) >= 0);
  EXPECT_EQ(positionUs, 1000000);

  const int before = client.signals("PropertiesChanged");
  status.paused = true;
  // With 2 songs, position 1 is the last, so CanGoNext must become false.
  status.playlistpos = 1;  // the last song: Next would be dropped
  frontend->ShowStatus(status);
  ASSERT_TRUE(pump.Until([&] { return client.signals("PropertiesChanged") > before; }));
  EXPECT_EQ(client.GetString(mpris, path, kPlayerInterface, "PlaybackStatus"), "Paused");
  const test::OwnedMessage next = client.Get(mpris, path, kPlayerInterface, "CanGoNext");
  int canGoNext = 1;
  ASSERT_TRUE(next && sd_bus_message_read_basic(next.get(), 'b', &canGoNext) >= 0);
  EXPECT_EQ(canGoNext, 0);

  const int settled = client.signals("PropertiesChanged");
  // Only the song time changes here, so no PropertiesChanged signal may follow. The fixed wait
  // gives one the chance to arrive.
  status.songTime += 1600;  // only the position moves: nothing to announce
  frontend->ShowStatus(status);
  pump.For(100);
  EXPECT_EQ(client.signals("PropertiesChanged"), settled);
}

TEST_F(Desktop, OpenUriHandsTheFileOverAndRefusesWhatIsNoLocalFile) {
  Make();
  const auto open = [&](const char* uri) {
    return CallPlayer("OpenUri", [uri](sd_bus_message* m) { sd_bus_message_append(m, "s", uri); });
  };
  // The %20 is decoded and the path reaches the player as CopyData, wrapped in double quotes.
  const test::OwnedMessage reply = open("file:///music/two%20words.zek");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(sd_bus_message_is_method_error(reply.get(), nullptr));
  const std::optional<Message> message = NextMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, MessageKind::CopyData);
  EXPECT_EQ(message->data, "\"/music/two words.zek\"");
  EXPECT_TRUE(frontend->SenderWaiting(*message));

  // The refused URIs are, in order: a scheme other than file, a file URI naming a host, a cut-off
  // escape, and an escape decoding to a double quote. Each must get InvalidArgs.
  for (const char* bad : {"http://host/a.zek", "file://elsewhere/a.zek", "file:///a%2", "file:///a%22b.zek"}) {
    const test::OwnedMessage refused = open(bad);
    ASSERT_TRUE(refused) << bad;
    EXPECT_TRUE(sd_bus_message_is_method_error(refused.get(), SD_BUS_ERROR_INVALID_ARGS)) << bad;
  }
  pump.For(20);
  EXPECT_TRUE(queue.empty());
}

TEST_F(Desktop, SecondPlayerOnTheBusTakesAnInstanceName) {
  Make();
  DesktopFrontend second(false);
  // The poll hook is replaced so that both front ends are served in each round.
  pump.Also([&] {
    frontend->Poll(queue);
    second.Poll(queue);
  });
  // With pid 4242 the second player's name is expected to be
  // "org.mpris.MediaPlayer2.zekplay.instance4242".
  const std::string instance = "org.mpris.MediaPlayer2.zekplay.instance" + std::to_string(getpid());
  EXPECT_TRUE(pump.Until([&] { return log().find("as " + instance) != std::string::npos; })) << log();
  EXPECT_EQ(client.GetString(instance, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "Identity"), "ZEKPlay");
  // This clears the hook that captures `second` by reference before `second` is destroyed at the
  // end of the test.
  pump.Also({});
}

TEST_F(Desktop, FailureNotificationShowsItsTextAsItIsWithOrWithoutMarkup) {
  // Byte 0xFF is invalid UTF-8, and the shown body replaces it with U+FFFD. The angle brackets and
  // ampersand test markup escaping when the server declares markup support.
  const std::string line = "cannot load \"/x/<a>&b\xff.zek\": not a song file";
  const std::string shown = "cannot load \"/x/<a>&b\xEF\xBF\xBD.zek\": not a song file";
  for (const bool markup : {false, true}) {
    // Each pass gets a new server that advertises markup or not, and a new front end created after
    // it.
    test::NotificationServer server(bus.address(), pump, markup);
    ASSERT_TRUE(server.ok());
    Make(true);
    frontend->ReportFailure(line);
    ASSERT_TRUE(pump.Until([&] { return !server.received().empty(); })) << markup;
    const auto& notification = server.received().front();
    EXPECT_EQ(notification.summary, "ZEKPlay");
    EXPECT_EQ(notification.appName, "ZEKPlay");
    EXPECT_EQ(notification.body, markup ? NotificationMarkup(shown) : shown);
    // The front end goes before the next pass's server takes the name.
    frontend.reset();
  }
}

TEST_F(Desktop, FailureWithATerminalIsNoNotification) {
  test::NotificationServer server(bus.address(), pump, false);
  // False here means failures are not to be reported by notification. Nothing may reach the server
  // within the fixed wait.
  Make(false);
  frontend->ReportFailure("cannot load \"a.zek\": not a song file");
  pump.For(200);
  EXPECT_TRUE(server.received().empty());
}

TEST(DesktopWithoutBus, PlayerGoesOnWithoutIconAndSaysSoOnceInTheLog) {
  test::TempDir dir;
  setdebuglog(dir.file("trace.log").c_str());
  // The address names a socket that does not exist in the temporary directory, so every connection
  // attempt fails.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
  {
    DesktopFrontend frontend(true);
    MessageQueue queue;
    // Without a bus, icon operations still report success, and nothing is queued.
    EXPECT_TRUE(frontend.NotifyIcon(IconOp::Add, "ZEKPlay"));
    frontend.Poll(queue);
    EXPECT_TRUE(frontend.NotifyIcon(IconOp::Modify, "a.zek [1/1] - ZEKPlay"));
    frontend.ShowStatus(PlayerStatus{});
    frontend.ReportFailure("cannot load");
    frontend.Poll(queue);
    EXPECT_TRUE(queue.empty());
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  disabledebuglog();
  // However many calls were made without a bus, "No session bus" must start only one log line.
  EXPECT_EQ(CountLines(test::ReadFile(dir.file("trace.log")), "No session bus"), 1);
}

}  // namespace
}  // namespace zek
