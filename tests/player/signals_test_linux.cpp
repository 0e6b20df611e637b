// A quit signal also asks a song load under way to give up; once the main loop has taken the
// quit, no later load is stopped by it.
#include <gtest/gtest.h>

#include <signal.h>

#include "base/cancel.h"
#include "platform/signals.h"

namespace zek {
namespace {

TEST(QuitSignal, RequestsCancelUntilTheMainLoopTakesIt) {
  InstallSignalHandlers();
  ClearCancelRequest();
  ASSERT_FALSE(TakeQuitSignal());
  raise(SIGTERM);  // the first quit signal only sets flags
  EXPECT_TRUE(CancelRequested());
  EXPECT_TRUE(TakeQuitSignal());
  EXPECT_FALSE(CancelRequested());
  EXPECT_FALSE(TakeQuitSignal());
}

}  // namespace
}  // namespace zek
