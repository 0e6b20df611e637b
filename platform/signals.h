// Signals: Ctrl-C, SIGTERM and SIGHUP ask the player to quit like the menu's "Quit" (and a song
// load under way to give up, base/cancel.h); a second one ends the process at once. Ctrl-Z and a crash put the terminal back first.
//
// Install and the Take functions: main thread. The handlers only set flags and restore the
// terminal.
#pragma once

namespace zek {

void InstallSignalHandlers();
// A crash puts the terminal back before the process dies; only worth it once the terminal
// has been changed (and it would hide a sanitizer's own report otherwise).
void InstallCrashHandlers();

// True once after a quit signal arrived; taking it clears the cancel request.
bool TakeQuitSignal();
// True once after the process was continued (after Ctrl-Z, or fg/bg).
bool TakeContinued();

}  // namespace zek
