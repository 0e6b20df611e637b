// The entry point's play mode, one version per system: the single-instance check, then the
// player on the audio device with the system's front ends (playmain_linux.cpp: the terminal and
// the desktop bus; playmain_windows.cpp: the console and the notification icon).
//
// Main thread only.
#pragma once

#include <string>

#include "app/options.h"
#include "app/player.h"

// Hands the files to a running player, or becomes the player and plays them on the device.
// Returns the exit status.
int Play(const zek::Options& options, const std::string& text, bool haveFiles);

// A line for the user on stderr: "zekplay: <line>".
void Say(const std::string& line);
zek::PlayerOptions PlayerOptionsFrom(const zek::Options& options);
