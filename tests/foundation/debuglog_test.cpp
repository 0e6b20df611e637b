// The trace log: off by default, lines appended, parts joined, switching lines; the queue that
// keeps a rendering thread's lines out of the file until the main thread writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/debuglog.h"
#include "base/logqueue.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// Each test gets its own temporary folder, and TearDown switches the log off after every test, so
// the next test starts with it off whatever this one left.
class DebugLog : public ::testing::Test {
 protected:
  void TearDown() override { disabledebuglog(); }
  test::TempDir dir;
};

// While the log is off, neither the line call nor the part call may create a file; never.log is
// named nowhere else, so if it is absent, nothing was opened.
TEST_F(DebugLog, WritesNothingAndCreatesNoFileWhileOff) {
  disabledebuglog();
  debuglog("lost %i", 1);
  debuglogpart("lost");
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.log")));
}

TEST_F(DebugLog, SetEmptiesAnExistingFileAndAppendsLines) {
  const std::string path = dir.file("trace.log");
  { std::FILE* f = std::fopen(path.c_str(), "w"); std::fputs("old content\n", f); std::fclose(f); }
  setdebuglog(path.c_str());
  debuglog("main: load song");
  // The message uses printf formatting: %.8X pads 0xABCD to 0000ABCD, %.2f prints 1.5 as 1.50, and
  // debuglog adds the line end itself.
  debuglog("id %.8X, %.2f", 0xABCDu, 1.5);
  EXPECT_EQ(test::ReadFile(path), "main: load song\nid 0000ABCD, 1.50\n");
}

TEST_F(DebugLog, AFileNamedInAnyLanguageIsWrittenUnderItsName) {
  const std::string name = "\xE6\x97\xA5\xE5\xBF\x97 caf\xC3\xA9.log";  // Chinese and French, in UTF-8
  // The folder is taken as UTF-8 bytes, so the whole path handed over as char* is UTF-8.
  const std::u8string folder = dir.path().generic_u8string();
  setdebuglog((std::string(folder.begin(), folder.end()) + "/" + name).c_str());
  debuglog("main: load song");
  const std::filesystem::path written = dir.path() / std::u8string(name.begin(), name.end());
  ASSERT_TRUE(std::filesystem::exists(written));
  // The expected size is the 15 characters of the message plus its line end, 16 bytes.
  EXPECT_EQ(std::filesystem::file_size(written), std::string("main: load song\n").size());
}

TEST_F(DebugLog, PartsBuildOneLine) {
  const std::string path = dir.file("trace.log");
  setdebuglog(path.c_str());
  // A part adds no line end, so parts pile up until the next debuglog closes the line.
  debuglogpart("a=%i ", 1);
  debuglogpart("b=%s ", "x");
  debuglog("end");
  EXPECT_EQ(test::ReadFile(path), "a=1 b=x end\n");
}

// Trace: disable while on writes "Log disabled" and switches off; enable while off writes nothing;
// "after" is written; enable while on writes "Log enabled"; disable writes "Log disabled";
// "dropped" is lost.
TEST_F(DebugLog, EnableWritesOnlyWhenAlreadyOnAndDisableWritesLastLine) {
  const std::string path = dir.file("trace.log");
  setdebuglog(path.c_str());
  disabledebuglog();  // "Log disabled" while still on
  enabledebuglog();   // off: switches on, writes nothing
  debuglog("after");
  enabledebuglog();   // on: writes its line
  disabledebuglog();
  debuglog("dropped");
  EXPECT_EQ(test::ReadFile(path), "Log disabled\nafter\nLog enabled\nLog disabled\n");
}

TEST_F(DebugLog, CutsLongMessagesAndNeverInterleavesLines) {
  const std::string path = dir.file("trace.log");
  setdebuglog(path.c_str());
  const std::string longText(5000, 'x');
  debuglog("%s", longText.c_str());
  // A 5000-character message is cut to 1023 characters, so the line is 1024 bytes with its line
  // end.
  EXPECT_EQ(test::ReadFile(path), std::string(1023, 'x') + "\n");

  // Setting the same file again empties it, so the thread check starts from nothing.
  setdebuglog(path.c_str());
  // The 600-character lines stay under the 1023 cut, so each must arrive whole.
  const std::string lineA(600, 'a');
  const std::string lineB(600, 'b');
  auto writer = [](const std::string& text) {
    for (int i = 0; i < 200; ++i) debuglog("%s", text.c_str());
  };
  std::thread first(writer, lineA);
  std::thread second(writer, lineB);
  first.join();
  second.join();
  const std::string content = test::ReadFile(path);
  std::size_t start = 0;
  int lines = 0;
  while (start < content.size()) {
    const std::size_t end = content.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = content.substr(start, end - start);
    // A line that is neither text means two threads' lines were mixed.
    EXPECT_TRUE(line == lineA || line == lineB);
    start = end + 1;
    ++lines;
  }
  // Two threads writing 200 lines each give 400 lines.
  EXPECT_EQ(lines, 400);
}

// Every line "line N" for N in [from, to), each with its line end.
std::string NumberedLines(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST_F(DebugLog, QueuedLinesReachTheFileWhenDrainedAndBeforeAnyLaterLine) {
  const std::string path = dir.file("trace.log");
  setdebuglog(path.c_str());
  // The counter is read first so that the check inside the scope proves no file write happened,
  // not just that the file is still empty.
  const unsigned long writesBefore = debuglogfilewrites();
  {
    QueuedLogScope queued(WhenLogQueueFull::Drop);
    debuglog("first");
    debuglogpart("a=%i ", 1);
    debuglog("end");
    EXPECT_EQ(test::ReadFile(path), "") << "a queueing thread never writes the file";
    EXPECT_EQ(debuglogfilewrites(), writesBefore);
  }
  debuglog("after");  // the main thread's own line writes the queue out first
  EXPECT_EQ(test::ReadFile(path), "first\na=1 end\nafter\n");
  {
    QueuedLogScope queued(WhenLogQueueFull::Drop);
    // A queued line is cut to the same 1023 characters as a directly written one.
    debuglog("%s", std::string(5000, 'x').c_str());
  }
  // drainlog writes the queue out without a new line of its own.
  drainlog();
  EXPECT_EQ(test::ReadFile(path), "first\na=1 end\nafter\n" + std::string(1023, 'x') + "\n");
}

TEST_F(DebugLog, FullQueueDropsLinesAndTheFileSaysHowMany) {
  const std::string path = dir.file("trace.log");
  setdebuglog(path.c_str());
  // The queue holds kQueuedLogLines lines, so five more are dropped, and the drain adds one count
  // line after the kept ones.
  const int queued = static_cast<int>(kQueuedLogLines);
  {
    QueuedLogScope scope(WhenLogQueueFull::Drop);
    for (int i = 0; i < queued + 5; ++i) debuglog("line %d", i);
  }
  drainlog();
  EXPECT_EQ(test::ReadFile(path), NumberedLines(0, queued) + "debuglog: 5 lines dropped\n");
  {
    QueuedLogScope scope(WhenLogQueueFull::Drop);
    debuglog("later");
  }
  drainlog();
  EXPECT_EQ(test::ReadFile(path), NumberedLines(0, queued) + "debuglog: 5 lines dropped\nlater\n")
      << "the count is reported once, and the queue takes lines again";
}

// The offline render's scope writes a full queue out instead of dropping, also with the
// callback's own dropping scope inside it.
TEST_F(DebugLog, WritingScopeNeverDropsEvenAroundADroppingOne) {
  const std::string path = dir.file("trace.log");
  setdebuglog(path.c_str());
  // Three full queues plus seven: the outer Write scope must write out each full queue even though
  // the inner scope says Drop.
  const int lines = 3 * static_cast<int>(kQueuedLogLines) + 7;
  {
    QueuedLogScope offline(WhenLogQueueFull::Write);
    QueuedLogScope callback(WhenLogQueueFull::Drop);
    for (int i = 0; i < lines; ++i) debuglog("line %d", i);
  }
  drainlog();
  EXPECT_EQ(test::ReadFile(path), NumberedLines(0, lines));
}

}  // namespace
}  // namespace zek
