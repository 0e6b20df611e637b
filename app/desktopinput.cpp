// The desktop's input as player messages.
#include "app/desktopinput.h"

#include "app/fileuri.h"
#include "app/playlist.h"

namespace zek {

// The next-song request travels the same path as a click on the icon: a TrayCallback carrying the
// icon id and a left-button-up, so the main loop needs no separate case for it.
Message IconActivated() { return Message{MessageKind::TrayCallback, kTrayIconId, kLeftButtonUp}; }

std::optional<Message> MenuClicked(int itemId) {
  // An id of 0 or any other unknown id gives no message.
  if (itemId != kMenuNext && itemId != kMenuQuit) return std::nullopt;
  return Message{MessageKind::MenuChoice, static_cast<std::uint32_t>(itemId)};
}

std::optional<Message> MediaCommandMessage(MediaCommand command) {
  switch (command) {
    case MediaCommand::Next:
      return IconActivated();
    case MediaCommand::Play:
      return Message{MessageKind::Play};
    case MediaCommand::Pause:
      return Message{MessageKind::Pause};
    case MediaCommand::PlayPause:
      return Message{MessageKind::TogglePause};
    case MediaCommand::Stop:
    case MediaCommand::Quit:
      // Stop and Quit both go through MenuClicked, so they yield the same MenuChoice that the
      // menu's Quit item produces.
      return MenuClicked(kMenuQuit);
    case MediaCommand::Previous:
    case MediaCommand::Raise:
      return std::nullopt;
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return std::nullopt;
}

bool OpenUriMessage(std::string_view uri, Message* message, std::string* error) {
  std::string path;
  // PathFromFileUri fills *error itself, so its reason is kept as it is.
  if (!PathFromFileUri(uri, &path, error)) return false;
  Message handOver(MessageKind::CopyData);
  // On this and every other failure *message is left untouched.
  if (!AppendQuotedPath(handOver.data, path)) {
    if (error != nullptr) *error = "a path holding a double quote cannot go on the playlist";
    return false;
  }
  // Marks the hand-over as one whose caller waits for no acknowledgement.
  handOver.sender = kBusSender;
  *message = std::move(handOver);
  return true;
}

}  // namespace zek
