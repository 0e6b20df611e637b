// The log's queue between two threads, as the audio thread and the main loop use it: under
// ThreadSanitizer this shows the queue hands lines over without a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "base/debuglog.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// One thread queues as fast as it can while another drains and writes lines of its own: every
// line the queue took arrives, in order, and together with the dropped ones adds up to all.
TEST(LogQueue, LinesFromAQueueingThreadArriveInOrderOrAreCounted) {
  test::TempDir dir;
  const std::string path = dir.file("trace.log");
  setdebuglog(path.c_str());
  constexpr int kLines = 20000;
  std::atomic<bool> done{false};
  std::thread producer([&done] {
    QueuedLogScope scope(WhenLogQueueFull::Drop);
    for (int i = 0; i < kLines; ++i) debuglog("q %d", i);
    done = true;
  });
  while (!done.load()) {
    drainlog();
    debuglog("main");
  }
  producer.join();
  drainlog();
  const std::string content = test::ReadFile(path);
  int previous = -1;
  int arrived = 0;
  int dropped = 0;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    int value = 0;
    if (std::sscanf(line.c_str(), "q %d", &value) == 1) {
      EXPECT_GT(value, previous);
      previous = value;
      ++arrived;
    } else if (std::sscanf(line.c_str(), "debuglog: %d lines dropped", &value) == 1) {
      dropped += value;
    } else {
      EXPECT_EQ(line, "main");
    }
  }
  EXPECT_EQ(arrived + dropped, kLines);
  EXPECT_GT(arrived, 0);
  disabledebuglog();
}

}  // namespace
}  // namespace zek
