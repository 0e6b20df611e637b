// The engine's test fixture: a device-free stream that is the engine's one stream, the song
// model, a hand-driven clock, and the engine's globals back at their start-up values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audiostream.h"
#include "engine/mixer.h"
#include "engine/offline.h"
#include "engine/soundeffects.h"
#include "base/notetable.h"
#include "base/clock.h"
#include "song/songmodel.h"
#include "support/memorysong.h"

namespace zek::test {

// Names a parameterised case after its `name` field.
struct NameOfCase {
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& param) const {
    return param.param.name;
  }
};

// Time moves only when the test says so; sleeps are recorded and advance it.
class ManualClock final : public Clock {
 public:
  std::uint32_t NowMs() override { return now; }
  void SleepMs(std::uint32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  std::uint32_t now = 0;
  std::vector<std::uint32_t> sleeps;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(kStreamFrames); }
  void TearDown() override {
    ClearMemorySong(*stream);
    audioStream = nullptr;
    setclock(nullptr);
  }

  // A stream whose device buffers hold `frames` (128: one mix is one block).
  void Start(int frames) {
    BuildNoteTables();
    if (theSong == nullptr) InitSongModel();
    stream = std::make_unique<AudioStream>();
    allocateworkbuffers(*stream, frames);
    stream->song = theSong;
    audioStream = stream.get();
    sysvolume = 1.0f;
    calibrating = false;
    silencems = 0;
    avg_peak = 0.0f;
    calibrationlevel = 1.3f;
    loopCount = 0;
    ResetSoundEffectBus();
    setclock(&clock);
  }

  // Renders `buffers` device buffers as the callback would; interleaved stereo.
  std::vector<float> Render(int buffers) {
    std::vector<float> out(static_cast<std::size_t>(buffers) * stream->buffersize * 2);
    renderoffline(*stream, out.data(), buffers);
    return out;
  }

  std::unique_ptr<AudioStream> stream;
  ManualClock clock;
};

}  // namespace zek::test
