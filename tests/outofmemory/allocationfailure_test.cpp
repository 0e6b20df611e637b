// A failed allocation anywhere in a song load refuses the file with the field it was for, leaves
// nothing half-loaded and lets the next load work. The global allocation functions are replaced
// here, in their own test executable, to fail every allocation from a given size on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "effects/gapan/echoringstore.h"
#include "effects/gapan/gapan.h"
#include "instruments/instrument.h"
#include "instruments/swave/swave.h"
#include "instruments/vsmp/vsmp.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "support/replacedallocation.h"
#include "support/tempdir.h"

namespace {

std::atomic<std::size_t> failFromBytes{0};  // 0: every allocation succeeds

}  // namespace

void zek::test::OnAllocate(std::size_t bytes) {
  const std::size_t failFrom = failFromBytes.load();
  if (failFrom != 0 && bytes >= failFrom) throw std::bad_alloc();
}

void zek::test::OnFree() noexcept {}

namespace zek {
namespace {

constexpr std::size_t kFailFromBytes = 256 * 1024;  // below an echo ring, above every small object

void EmptyModel() {
  if (theSong == nullptr) InitSongModel();
  EmptySongModel();
}

std::string Write(const test::TempDir& dir, const char* name) {
  std::string error;
  const std::string path = dir.file(name);
  EXPECT_TRUE(WriteSong(path.c_str(), 4, &error)) << error;
  return path;
}

struct FailureCase {
  const char* name;
  std::function<std::string(const test::TempDir&)> write;
  const char* field;  // what the message says the memory was for
};

const FailureCase kCases[] = {
    {"knob recording",
     [](const test::TempDir& dir) {
       EmptyModel();
       Knobrec& knobrec = theSong->knobrecs[0];
       knobrec.storedRef = 7;
       knobrec.numEntries = 1 << 17;
       knobrec.capacity = knobrec.numEntries;
       knobrec.times.reset(new std::int32_t[1 << 17]());
       knobrec.values.reset(new float[1 << 17]());
       theSong->numKnobrecs = 1;
       return Write(dir, "knobs.zek");
     },
     "knobrec 0 entries"},
    {"echo rings",
     [](const test::TempDir& dir) {
       EmptyModel();
       auto* gapan = new Gapan();
       gapan->params.echo = 0.5f;
       gearstacks[2].effects[0] = gapan;
       gearstacks[2].effectCount = 1;
       return Write(dir, "echo.zek");
     },
     "block of effect \"gapan\" 0 of slot 2"},
    {"swave sample",
     [](const test::TempDir& dir) {
       EmptyModel();
       auto* swave = new Swave();
       swave->block.frameCount[3] = 1 << 17;
       swave->samples[3].assign(1 << 17, 0.5f);
       gearstacks[1].instrument = swave;
       return Write(dir, "swave.zek");
     },
     "block of instrument \"swave\" of slot 1"},
    {"vsmp sample",
     [](const test::TempDir& dir) {
       EmptyModel();
       auto* vsmp = new Vsmp();
       const std::vector<float> sample(1 << 17, 0.5f);
       vsmp->SetSample(sample.data(), static_cast<std::int32_t>(sample.size()));
       gearstacks[0].instrument = vsmp;
       return Write(dir, "vsmp.zek");
     },
     "block of instrument \"vsmp\" of slot 0"},
};

class AllocationFailure : public ::testing::TestWithParam<FailureCase> {
 protected:
  void TearDown() override { failFromBytes.store(0); }
  test::TempDir dir;
};

TEST_P(AllocationFailure, RefusesTheFileNamingWhatTheMemoryWasForAndTheNextLoadWorks) {
  const FailureCase& c = GetParam();
  const std::string path = c.write(dir);
  BuildSampleSong();
  const std::string good = Write(dir, "good.zek");
  std::string error;
  ASSERT_TRUE(LoadSong(path.c_str(), &error)) << error;

  // With no song and no kept rings to take echo rings from, the load has to allocate its own.
  EmptyModel();
  FreeKeptEchoRings();
  failFromBytes.store(kFailFromBytes);
  EXPECT_FALSE(LoadSong(path.c_str(), &error));
  failFromBytes.store(0);
  EXPECT_NE(error.find(std::string("the system has no memory left for ") + c.field + " (the allocation failed)"),
            std::string::npos)
      << error;
  for (const Gearstack& slot : gearstacks) {
    EXPECT_EQ(slot.instrument, nullptr);
    EXPECT_EQ(slot.effectCount, 0);
  }
  EXPECT_EQ(theSong->numKnobrecs, 0);
  EXPECT_TRUE(LoadSong(good.c_str(), &error)) << error;
}

std::string CaseName(const ::testing::TestParamInfo<FailureCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocationFailure, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace zek
