// A request to give up the slow work under way (a song load) because the program is to end.
//
// RequestCancel may be called from a signal handler (a lock-free atomic store); the others on
// the main thread. A request stands until it is cleared: the quit it belongs to has been taken
// by the main loop, which ends the program, so a request never outlives its quit.
#pragma once

namespace zek {

void RequestCancel();
bool CancelRequested();
void ClearCancelRequest();

}  // namespace zek
