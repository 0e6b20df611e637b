// The flags and the playlist that the main loop and the window procedure share.
//
// Main thread only: the window procedure runs from the message dispatch inside the loop.
#pragma once

#include "app/playlist.h"

namespace zek {

struct PlayerState {
  Playlist playlist;
  bool running = false;      // the main loop runs while set
  bool nextrequest = false;  // the icon (left click, menu "Next") asks for the next song
};

}  // namespace zek
