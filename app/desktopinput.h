// What the desktop's clicks, menu items and media player commands turn into: the player
// messages that the icon, its menu, the terminal's keys and a hand-over deliver on Windows and
// in a terminal.
//
// Pure functions; main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/message.h"

namespace zek {

// A left click on the icon (the item's activation): the next song.
Message IconActivated();

// A "clicked" event on the menu item `itemId` (the menu command ids: kMenuNext, kMenuQuit);
// none for any other id.
std::optional<Message> MenuClicked(int itemId);

enum class MediaCommand {
  Next,       // as the icon's left click (dropped on the last song)
  Previous,   // no previous song: nothing
  Play,       // resumes a paused song
  Pause,      // pauses a playing song
  PlayPause,  // as the terminal's pause key
  Stop,       // as the menu's "Quit": the player has nothing to stop short of quitting
  Quit,       // as the menu's "Quit"
  Raise,      // no window to raise: nothing
};

// The message for `command`; none for those that do nothing.
std::optional<Message> MediaCommandMessage(MediaCommand command);

// A hand-over of the file that `uri` names (a "file:" URI), as a second instance's would be,
// from kBusSender. False, with the reason in *error, when the URI names no local file or the
// playlist could not hold its path (a double quote in it).
bool OpenUriMessage(std::string_view uri, Message* message, std::string* error);

}  // namespace zek
