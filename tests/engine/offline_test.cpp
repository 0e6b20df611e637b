// The device-free driver: what it renders is what the device callback would have written, and
// its clock renders the audio that falls due in each sleep.
#include <gtest/gtest.h>

#include <cstring>

#include "enginefixture.h"
#include "engine/audiosink.h"
#include "engine/sequencer.h"

namespace zek::test {
namespace {

using OfflineTest = EngineTest;

TEST_F(OfflineTest, RendersWhatTheDeviceCallbackWouldWrite) {
  // The same song is rendered 40 × 1024 frames, once by calling the device callback per buffer,
  // 2048 floats apart, and once through renderoffline.
  const auto renderSong = [&](bool throughDeviceCallback) {
    MemorySong song(*stream, 0.5f);
    song.AddInstrument(0, 2, 0.25f);
    song.AddSpart(&song.AddPart(0, 0, {{.time = 0, .length = 2000}, {.time = 4000, .note = 60}}, 8000), 0, 4);
    song.Finish();
    PlayFrom(song.song(), 0);
    std::vector<float> out(40 * 1024 * 2);
    if (throughDeviceCallback) {
      for (int b = 0; b < 40; ++b) audiocallback(nullptr, out.data() + b * 2048, 1024, nullptr, 0, stream.get());
    } else {
      renderoffline(*stream, out.data(), 40);
    }
    return out;
  };
  const std::vector<float> device = renderSong(true);
  const std::vector<float> offline = renderSong(false);
  EXPECT_EQ(std::memcmp(device.data(), offline.data(), device.size() * sizeof(float)), 0);
  // Checks that the output is not silent, so the equal comparison is not between two silent
  // outputs.
  bool sounded = false;
  for (float sample : offline) sounded = sounded || sample != 0.0f;
  EXPECT_TRUE(sounded);
}

// Counts the buffers it gets and keeps the first sample of the last one.
struct CountingSink final : AudioSink {
  // Every buffer handed to the sink must be a whole 1024 frames.
  void Write(const float* interleaved, int frames) override {
    ++buffers;
    first = interleaved[0];
    EXPECT_EQ(frames, 1024);
  }
  int buffers = 0;
  float first = 0.0f;
};

TEST_F(OfflineTest, ClockSleepsRenderTheWholeBuffersThatFallDue) {
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  CountingSink seen;
  OfflineClock offline(&seen);
  offline.SetStream(stream.get());
  // 10 ms at 44100 Hz is 441 frames. Rendering works in whole buffers, so one buffer of 1024 is
  // written.
  offline.SleepMs(10);  // 441 frames due: one buffer
  EXPECT_EQ(seen.buffers, 1);
  offline.SleepMs(13);  // 1014 due: still covered
  EXPECT_EQ(seen.buffers, 1);
  offline.SleepMs(1);  // 1058 due
  EXPECT_EQ(seen.buffers, 2);
  // 2048 × 1000 / 44100 = 46 ms. The clock reports the time of the audio it has rendered, not the
  // sum of the sleeps, which is 24.
  EXPECT_EQ(offline.NowMs(), 2048u * 1000u / 44100u) << "the clock's time is the audio rendered";
  EXPECT_EQ(offline.framesRendered(), 2048);
  EXPECT_EQ(seen.first, 0.5f);
}

// After the first 20 ms one buffer has been written. The 1500 armed frames are not yet covered
// after the second buffer but are after the third. The fourth buffer comes out as zeros, and
// Arm(0) counts as reached at once.
TEST_F(OfflineTest, CutIsReachedExactlyAfterTheArmedFramesAndSilencesTheRest) {
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  CountingSink seen;
  OfflineClock offline(&seen);
  offline.SetStream(stream.get());
  offline.SleepMs(20);
  offline.Arm(1500);
  EXPECT_FALSE(offline.CutReached());
  offline.SleepMs(20);
  EXPECT_FALSE(offline.CutReached());
  EXPECT_EQ(seen.first, 0.5f) << "frames before the cut are the song's";
  offline.SleepMs(20);
  EXPECT_TRUE(offline.CutReached());
  offline.SleepMs(20);
  EXPECT_EQ(seen.first, 0.0f) << "after the cut only zeros are written";
  offline.Arm(0);
  EXPECT_TRUE(offline.CutReached());
}

}  // namespace
}  // namespace zek::test
