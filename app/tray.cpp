// The window procedure, the icon's menu and the tooltip text.
#include "app/tray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/utf8.h"
#include "base/debuglog.h"

namespace zek {
namespace {

// What ends a folder's name in a path: a Windows path may use either slash.
#ifdef _WIN32
constexpr const char* kPathSeparators = "\\/";
#else
constexpr const char* kPathSeparators = "/";
#endif

// `text` without a last character that the cut to the field left incomplete.
std::string WholeCharacters(std::string text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return text;
  --start;  // the byte that leads the last sequence
  if (static_cast<unsigned char>(text[start]) >= 0xC2 && Utf8At(text, start).bytes == 0) text.resize(start);
  return text;
}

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
  const std::string_view whole(path);
  const std::size_t slash = whole.find_last_of(kPathSeparators);
  const char* name = slash != std::string_view::npos ? path + slash + 1 : path;
  char text[kTooltipBytes];
  std::snprintf(text, sizeof text, "%s [%i/%i] - ZEKPlay", name, playlistpos + 1, playlistcount);
  // snprintf cut it to 63 bytes, perhaps inside a character of the name.
  return WholeCharacters(text);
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
