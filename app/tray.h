// The notification icon and the player window's message handling, independent of the
// platform that shows the icon: tooltip text, icon updates, clicks, the menu, hand-overs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/frontend.h"
#include "app/message.h"
#include "app/playerstate.h"

namespace zek {

constexpr std::size_t kTooltipBytes = 64;  // with the terminating zero

enum class TrayMode { Add, Modify };

// "%s [%i/%i] - ZEKPlay" with the file name after the last '/' of `path` (or '\\' on
// Windows), the 1-based position and the count; "ZEKPlay" without a path. At most 63 bytes,
// cut at a UTF-8 character boundary.
std::string TooltipText(const char* path, std::int32_t playlistpos, std::int32_t playlistcount);

// Adds (Add) or updates (Modify) the icon with the tooltip for `path` (may be null). A failed
// update is only logged.
void settrayicon(Frontend& frontend, const PlayerState& state, TrayMode mode, const char* path);
// Deletes the icon.
void removetrayicon(Frontend& frontend);

// The window procedure: handles one message, posting a Quit into `queue` when the window is
// destroyed. Returns the message's result (0 for everything handled here).
long WindowProc(Frontend& frontend, PlayerState& state, MessageQueue& queue, const Message& message);

}  // namespace zek
