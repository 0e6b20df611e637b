// The controlling terminal: whether this process owns its foreground, the key mode that reads
// single keys while Ctrl-C still raises SIGINT, and the restore that every exit path runs.
//
// Main thread, except RestoreTerminalNow, which signal handlers call.
#pragma once

namespace zek {

// True when `fd` is a terminal and this process is in its foreground process group (a player
// started with & is not, and must neither draw nor read keys).
bool InForeground(int fd);

// Puts stdin into key mode: no line buffering, no echo, signals kept. Saves the previous
// settings for the restore. False when stdin is not a terminal in the foreground.
bool EnterKeyMode();
// Puts stdin back as it was (no-op when not in key mode).
void LeaveKeyMode();
bool InKeyMode();

// The next key waiting on stdin, or -1. Never blocks.
int ReadKey();

// Marks that a status line is on stderr's current line, so that the restore clears it.
void SetStatusLineShown(bool shown);

// The width of the terminal on `fd` in columns; 80 when it cannot be told.
int TerminalColumns(int fd);

// Async-signal-safe: clears a shown status line and puts stdin's settings back.
void RestoreTerminalNow();

}  // namespace zek
