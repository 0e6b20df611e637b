// Signals: Ctrl-C, SIGTERM and SIGHUP ask the player to quit like the menu's "Quit" (and a song
// load under way to give up, base/cancel.h); a second one ends the process at once. Ctrl-Z and a crash put the terminal back first.
//
// Install and the Take functions: main thread. The handlers only set flags and restore the
// terminal.
#pragma once

#include <string>

namespace zek {

void InstallSignalHandlers();
// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, which the writer
// reports, instead of killing the process. Call at start-up.
void IgnoreFileSizeLimitSignal();
// The file that a quit signal ending the process at once removes first (the unfinished
// render); an empty path clears it.
void RemoveOnForcedQuit(const std::string& path);
// A crash puts the terminal back before the process dies; only worth it once the terminal
// has been changed (and it would hide a sanitizer's own report otherwise).
void InstallCrashHandlers();

// True once after a quit signal arrived; taking it clears the cancel request.
bool TakeQuitSignal();
// True once after the process was continued (after Ctrl-Z, or fg/bg).
bool TakeContinued();

}  // namespace zek
