// Signal handlers: flags for the main loop, and the terminal restore before a stop or a crash.
#include "platform/signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "base/cancel.h"
#include "platform/terminal.h"

namespace zek {
namespace {

std::atomic<int> quitSignals{0};
std::atomic<bool> quitPending{false};
std::atomic<bool> continued{false};
// Read by the handler: the path is complete before the flag says so.
char removePath[PATH_MAX] = "";
std::atomic<bool> removeSet{false};

void Install(int signal, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void OnQuit(int signal) {
  if (quitSignals.fetch_add(1) == 0) {
    quitPending.store(true);
    RequestCancel();  // a song load under way gives up, so the quit is not held up by it
    return;
  }
  // The player did not get to quit (it may be busy loading): leave now, terminal restored.
  if (removeSet.load()) unlink(removePath);
  RestoreTerminalNow();
  Install(signal, SIG_DFL);
  raise(signal);
}

void OnStop(int) {
  RestoreTerminalNow();
  Install(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // delivered when the handler returns: the process stops
}

void OnContinue(int) {
  Install(SIGTSTP, OnStop);
  continued.store(true);
}

void OnCrash(int signal) {
  RestoreTerminalNow();
  Install(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

// A signal that the parent set to be ignored (a shell does so for a job started with & when it
// has no job control) stays ignored: Ctrl-C at that terminal is not meant for this player.
void InstallUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction current{};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  Install(signal, handler);
}

void InstallSignalHandlers() {
  InstallUnlessIgnored(SIGINT, OnQuit);
  InstallUnlessIgnored(SIGHUP, OnQuit);
  Install(SIGTERM, OnQuit);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGPIPE, SIG_IGN);  // a hand-over peer that went away is an error code, not a death
}

void IgnoreFileSizeLimitSignal() { Install(SIGXFSZ, SIG_IGN); }

void RemoveOnForcedQuit(const std::string& path) {
  removeSet.store(false);
  if (path.empty() || path.size() >= sizeof removePath) return;
  std::memcpy(removePath, path.c_str(), path.size() + 1);
  removeSet.store(true);
}

void InstallCrashHandlers() {
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) Install(signal, OnCrash);
}

bool TakeQuitSignal() {
  if (!quitPending.exchange(false)) return false;
  // The main loop has the quit now and ends; no later load is meant to stop for it.
  ClearCancelRequest();
  return true;
}

bool TakeContinued() { return continued.exchange(false); }

}  // namespace zek
