// The window procedure, the icon's menu and the tooltip text.
#include "app/tray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/debuglog.h"

namespace zek {
namespace {

// The path of the song now playing, or null before the first song.
const char* CurrentPath(const PlayerState& state) {
  const Playlist& list = state.playlist;
  if (list.playlistpos < 0 || list.playlistpos >= list.count()) return nullptr;
  return list.entries[static_cast<std::size_t>(list.playlistpos)].c_str();
}

// The chosen menu command: "Quit" destroys the window, "Next" asks for the next song.
void ApplyMenuCommand(Frontend& frontend, PlayerState& state, MessageQueue& queue, int command) {
  if (command == kMenuQuit) {
    WindowProc(frontend, state, queue, Message{MessageKind::Destroy});
  } else if (command == kMenuNext) {
    state.nextrequest = true;
  }
}

// The menu on a right-button release over the icon.
void ShowMenu(Frontend& frontend, PlayerState& state, MessageQueue& queue) {
  const int command = frontend.TrackMenu();
  WindowProc(frontend, state, queue, Message{MessageKind::Null});  // lets the menu close cleanly
  ApplyMenuCommand(frontend, state, queue, command);
}

}  // namespace

std::string TooltipText(const char* path, std::int32_t playlistpos, std::int32_t playlistcount) {
  if (path == nullptr) return "ZEKPlay";
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  char text[kTooltipBytes];
  std::snprintf(text, sizeof text, "%s [%i/%i] - ZEKPlay", name, playlistpos + 1, playlistcount);
  return text;  // snprintf cut it to 63 characters
}

void settrayicon(Frontend& frontend, const PlayerState& state, TrayMode mode, const char* path) {
  const std::string tooltip = TooltipText(path, state.playlist.playlistpos, state.playlist.count());
  const bool modify = mode == TrayMode::Modify;
  if (!frontend.NotifyIcon(modify ? IconOp::Modify : IconOp::Add, tooltip)) {
    debuglog(modify ? "NotifyIcon(NIM_MODIFY) failed" : "NotifyIcon(NIM_ADD) failed");
  }
}

void removetrayicon(Frontend& frontend) { frontend.NotifyIcon(IconOp::Delete, ""); }

long WindowProc(Frontend& frontend, PlayerState& state, MessageQueue& queue, const Message& message) {
  switch (message.kind) {
    case MessageKind::Destroy:
      state.running = false;
      queue.push_back(Message{MessageKind::Quit});
      return 0;
    case MessageKind::CopyData: {
      debuglog("WM_COPYDATA");
      // The text ends at its zero, and never later than the bytes that were sent.
      const std::string& data = message.data;
      const std::size_t length = std::min(data.find('\0'), data.size());
      for (const std::string& line : AppendFiles(state.playlist, std::string_view(data).substr(0, length))) {
        frontend.Report(line);
      }
      settrayicon(frontend, state, TrayMode::Modify, CurrentPath(state));
      return 0;
    }
    case MessageKind::MenuChoice:
      ApplyMenuCommand(frontend, state, queue, static_cast<int>(message.wParam));
      return 0;
    case MessageKind::TrayCallback:
      if (message.wParam != kTrayIconId) return 0;
      if (message.lParam == kLeftButtonUp) state.nextrequest = true;
      if (message.lParam == kRightButtonUp) ShowMenu(frontend, state, queue);
      return 0;
    default:
      return 0;  // create, command and everything else: nothing to do
  }
}

}  // namespace zek
