// Hostile song sizes end to end: a crafted knob count in a sparse file and a file asking for
// thousands of echoes are refused with the memory budget's message and status 1, within a
// limit on the address space that the budget leaves room under; an allocation that fails is a
// refusal too; SIGTERM during a slow load ends the player at once with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "effects/gapan/gapan.h"
#include "song/songmodel.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitAddressSpace = false;  // the sanitizer's shadow memory needs terabytes of it
// The sanitizer poisons and unpoisons shadow memory for every page of the 800 MB that the slow
// load takes and frees, which alone takes a second or more on a busy machine; a release build
// ends within the second a user waits for.
constexpr auto kQuitWithin = std::chrono::seconds(5);
#else
constexpr bool kCanLimitAddressSpace = true;
constexpr auto kQuitWithin = std::chrono::seconds(1);
#endif

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
// What zekplay --info maps before it loads anything (libraries, stacks, heap), with room to spare.
constexpr std::int64_t kBaselineBytes = 256 * kMiB;

void EmptyModel() {
  if (theSong == nullptr) InitSongModel();
  EmptySongModel();
}

// One knobrec of no entries, its count then patched to `entries` and the file grown sparsely to
// claim their bytes.
bool WriteKnobCountSong(const std::string& path, std::int32_t entries, std::string* error) {
  EmptyModel();
  Knobrec& knobrec = theSong->knobrecs[0];
  knobrec.storedRef = 7;
  knobrec.capacity = 16;
  knobrec.times.reset(new std::int32_t[16]());
  knobrec.values.reset(new float[16]());
  theSong->numKnobrecs = 1;
  SongLayout layout;
  if (!WriteSong(path.c_str(), 4, error, &layout)) return false;
  EmptyModel();
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(entries) >> (8 * i));
  const bool ok = pwrite(fd, bytes, 4, layout.at.at("knobrec[0].numEntries")) == 4 &&
                  ftruncate(fd, layout.bytes + 8 * static_cast<std::int64_t>(entries)) == 0;
  close(fd);
  return ok;
}

// Every gearstack slot with 32 echoing gapan effects: 4096 echoes, 2 GiB of rings, in 4.6 MB.
bool WriteEchoSong(const std::string& path, std::string* error) {
  EmptyModel();
  for (Gearstack& slot : gearstacks) {
    for (Effect*& effect : slot.effects) {
      auto* gapan = new Gapan();
      gapan->params.echo = 0.5f;
      effect = gapan;
    }
    slot.effectCount = kMaxEffects;
  }
  const bool ok = WriteSong(path.c_str(), 4, error);
  EmptyModel();
  return ok;
}

// Runs zekplay with the address space limited to `limitBytes` (none: 0); its status, or -1
// when it was killed or did not end within a minute.
int RunLimited(const std::vector<std::string>& args, const std::string& dir, std::int64_t limitBytes,
               std::string* err) {
  const std::string errPath = dir + "/limited.err";
  std::vector<std::string> all = {e2e::Binary()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (limitBytes > 0) {
      const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    const int out = open("/dev/null", O_WRONLY);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(errFd, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const int status = e2e::Wait(e2e::Child{pid, "", errPath}, 60);
  *err = test::ReadFile(errPath);
  return status;
}

struct LimitCase {
  const char* name;
  std::function<bool(const std::string&, std::string*)> write;
  std::int64_t addressSpaceBytes;  // beyond the baseline
  const char* message;
};

const LimitCase kCases[] = {
    {"crafted knob count in a sparse file",
     [](const std::string& path, std::string* error) { return WriteKnobCountSong(path, 0x7fffffff, error); },
     1536 * kMiB,
     "the song needs more than 1024 MiB of memory (the limit): knobrec 0: numEntries is 2147483647"},
    {"thousands of echoes", WriteEchoSong, 1536 * kMiB,
     "the song needs more than 1024 MiB of memory (the limit): the echo rings (525312 bytes) of block of effect"},
    {"allocation failure within the budget",
     [](const std::string& path, std::string* error) { return WriteKnobCountSong(path, 100000000, error); },
     256 * kMiB, "the system has no memory left for knobrec 0 entries (the allocation failed)"},
};

class LoadLimits : public ::testing::TestWithParam<LimitCase> {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer for its fixture songs";
  }
  test::TempDir dir;
};

TEST_P(LoadLimits, InfoRefusesTheSongWithAMessageAndStatus1) {
  const LimitCase& c = GetParam();
  const bool needsLimit = std::string(c.message).find("no memory left") != std::string::npos;
  if (needsLimit && !kCanLimitAddressSpace) GTEST_SKIP() << "the address space cannot be limited in this build";
  const std::string path = dir.file("song.zek");
  std::string error;
  ASSERT_TRUE(c.write(path, &error)) << error;
  const std::int64_t limit = kCanLimitAddressSpace ? kBaselineBytes + c.addressSpaceBytes : 0;
  std::string err;
  EXPECT_EQ(RunLimited({"--info", path}, dir.path().string(), limit, &err), 1) << err;
  EXPECT_NE(err.find("zekplay: " + path + ": byte "), std::string::npos) << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
}

std::string CaseName(const ::testing::TestParamInfo<LimitCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadLimits, ::testing::ValuesIn(kCases), CaseName);

// 100 million knob entries (800 MB, within the budget) take seconds to allocate and read.
TEST(SlowLoad, SigtermEndsThePlayerWithinASecondWithStatus0) {
  if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer for its fixture songs";
  test::TempDir dir;
  const std::string home = dir.path().string();
  e2e::WriteAsoundrc(home);
  std::string error;
  ASSERT_TRUE(WriteKnobCountSong(dir.file("slow.zek"), 100000000, &error)) << error;

  const e2e::Child child = e2e::Start({"--log", "trace.log", "slow.zek"}, home, home, "slow");
  ASSERT_TRUE(e2e::WaitForText(dir.file("trace.log"), "main: loading song", 30));
  const auto sent = std::chrono::steady_clock::now();
  kill(child.pid, SIGTERM);
  const int status = e2e::Wait(child, 10);
  const auto took = std::chrono::steady_clock::now() - sent;
  const std::string log = test::ReadFile(dir.file("trace.log"));
  EXPECT_EQ(status, 0) << test::ReadFile(child.err);
  EXPECT_LT(took, kQuitWithin) << log;
  EXPECT_EQ(test::ReadFile(child.err).find("cannot load"), std::string::npos) << test::ReadFile(child.err);
  EXPECT_EQ(log.find("Failed to load song"), std::string::npos);
  EXPECT_NE(log.find("Exiting"), std::string::npos);
}

}  // namespace
}  // namespace zek
