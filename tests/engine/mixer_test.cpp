// The mixer and master bus: silence, clipping and what is measured, fades, the part list,
// effect chains, the sound-effect bus, the recorder, and samples that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "effects/gapan/gapan.h"
#include "engine/calibration.h"
#include "engine/gearstackpool.h"
#include "enginefixture.h"
#include "engine/sequencer.h"
#include "testeffects.h"
#include "traceinstrument.h"

namespace zek::test {
namespace {

using MixerTest = EngineTest;

// Device buffers of 1024 frames, the output prefilled with garbage that a mix must overwrite.
std::vector<float> RenderOver(AudioStream& stream, int buffers) {
  // The output is prefilled with 7.0, so any sample the mix fails to write shows up in the checks.
  std::vector<float> out(static_cast<std::size_t>(buffers) * stream.buffersize * 2, 7.0f);
  renderoffline(stream, out.data(), buffers);
  return out;
}

// One buffer of 1024 frames at 44100 Hz is about 23.2 ms, counted as 23. Two more buffers bring
// the total to 69.
TEST_F(MixerTest, SongWithoutSoundingVoiceGivesExactZerosAndCountsSilence) {
  MemorySong song(*stream);
  song.AddInstrument(0);
  song.AddSpart(&song.AddPart(0, 0, {}), 0);
  song.Finish();
  PlayFrom(song.song(), 0);
  silencems = 0;
  for (float sample : RenderOver(*stream, 1)) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(avg_peak.load(), 0.0f);
  EXPECT_EQ(silencems.load(), 23);
  RenderOver(*stream, 2);
  EXPECT_EQ(silencems.load(), 69);
}

// With mute set, the buffer is all zeros and song time stays at 0, so muted buffers do not advance
// the song.
TEST_F(MixerTest, MuteClearsTheBufferAndHoldsTheSongClock) {
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  PlayFrom(song.song(), 0);
  stream->mute = true;
  for (float sample : RenderOver(*stream, 1)) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(song.song().songTime, 0);
}

// `expectLeft` and `expectRight` are the output after clipping. `expectPeak` is taken before
// clipping.
struct LevelCase {
  const char* name;
  float voiceLevel;
  float sysvolume;
  bool leftOnly;
  float expectLeft;   // on output, after clipping
  float expectRight;
  float expectPeak;   // mean |right| before clipping
};

class MasterBus : public EngineTest, public ::testing::WithParamInterface<LevelCase> {};

// Traced for ClippedAboveOne: 0.6 × 2.0 = 1.2 is written as 1.0, yet the measured peak is 1.2.
// LeftOnlyMeasuresZero shows that only the right channel is measured: its left channel is 0.5 and
// its peak is 0.
TEST_P(MasterBus, ScalesClipsAndMeasuresTheRightChannelBeforeClipping) {
  const LevelCase c = GetParam();
  MemorySong song(*stream);
  song.AddInstrument(0, 1, c.voiceLevel).NoteOn(50, 1.0f, -1, -1, -1);
  if (c.leftOnly) {
    gearstacks[0].effects[0] = new LeftOnlyEffect();
    gearstacks[0].effectCount = 1;
  }
  song.Finish();
  sysvolume = c.sysvolume;
  const std::vector<float> out = RenderOver(*stream, 1);
  for (std::size_t i = 0; i < out.size(); i += 2) {
    ASSERT_FLOAT_EQ(out[i], c.expectLeft);
    ASSERT_FLOAT_EQ(out[i + 1], c.expectRight);
  }
  EXPECT_NEAR(avg_peak.load(), c.expectPeak, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, MasterBus,
    ::testing::Values(LevelCase{"MonoIsMeasured", 0.25f, 1.0f, false, 0.25f, 0.25f, 0.25f},
                      LevelCase{"ClippedAboveOne", 0.6f, 2.0f, false, 1.0f, 1.0f, 1.2f},
                      LevelCase{"ClippedBelowMinusOne", -0.6f, 2.0f, false, -1.0f, -1.0f, 1.2f},
                      LevelCase{"LeftOnlyMeasuresZero", 0.5f, 1.0f, true, 0.5f, 0.0f, 0.0f}),
    NameOfCase());

// A NaN voice and an infinite voice give exact zeros on output. The peak stays 0, and the buffer
// counts its 23 ms of silence.
TEST_F(MixerTest, SamplesThatAreNotFiniteLeaveTheBusAsZeroAndCountAsSilence) {
  MemorySong song(*stream);
  song.AddInstrument(0, 1, std::numeric_limits<float>::quiet_NaN()).NoteOn(50, 1.0f, -1, -1, -1);
  song.AddInstrument(1, 1, std::numeric_limits<float>::infinity()).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  for (float sample : RenderOver(*stream, 1)) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(avg_peak.load(), 0.0f);
  EXPECT_EQ(silencems.load(), 23);
}

TEST_F(MixerTest, FramesPastTheLastWholeBlockAreSilence) {
  Start(1000);  // 7 blocks of 128 and 104 frames over
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.25f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  const std::vector<float> out = RenderOver(*stream, 2);
  for (int buffer = 0; buffer < 2; ++buffer) {
    for (int frame = 0; frame < 1000; ++frame) {
      // 896 = 7 × 128, the frames covered by whole blocks. The last 104 frames of every 1000-frame
      // buffer are zero.
      const float expected = frame < 896 ? 0.25f : 0.0f;
      ASSERT_EQ(out[static_cast<std::size_t>((buffer * 1000 + frame) * 2)], expected) << frame;
    }
  }
}

TEST_F(MixerTest, FadeOutEndsExactlyAtZeroAndFadeInExactlyAtTheTarget) {
  MemorySong song(*stream, 0.125f);
  song.AddInstrument(0, 1, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  // The sample checked below comes from the second buffer, after this first render.
  Render(1);
  EXPECT_FLOAT_EQ(RenderOver(*stream, 1)[0], 0.5f * 0.125f) << "the level scales the gearstacks";

  // The step is -0.125/2064, so 2064 blocks bring the level from 0.125 to exactly 0. Each
  // 1024-frame buffer is 8 blocks of 128, hence `blocks += 8` and the tolerance of 8.
  fadeout(6000);
  EXPECT_FLOAT_EQ(stream->level.fadeStep.load(), -0.125f / 2064.0f);
  int blocks = 0;
  while (stream->level.fadeStep.load() != 0.0f && blocks < 10000) {
    Render(1);
    blocks += 8;
  }
  EXPECT_NEAR(blocks, 2064, 8);
  EXPECT_EQ(stream->level.currentLevel.load(), 0.0f);
  EXPECT_EQ(stream->level.targetLevel.load(), 0.125f) << "the fade leaves the target alone";
  for (float sample : RenderOver(*stream, 2)) ASSERT_EQ(sample, 0.0f);

  // playsong fades in from the current level of 0. A fade of 1000 ms takes about 344 blocks and
  // ends exactly on the target 0.125.
  playsong(1000);
  EXPECT_EQ(stream->level.currentLevel.load(), 0.0f);
  EXPECT_GT(stream->level.fadeStep.load(), 0.0f);
  blocks = 0;
  while (stream->level.fadeStep.load() != 0.0f && blocks < 10000) {
    Render(1);
    blocks += 8;
  }
  EXPECT_NEAR(blocks, 344, 8);
  EXPECT_EQ(stream->level.currentLevel.load(), 0.125f);
}

// fadeout(0) silences the very next block and leaves no step running.
TEST_F(MixerTest, FadeOfZeroMillisecondsCutsAtTheNextBlock) {
  Start(kBlockFrames);
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  fadeout(0);
  for (float sample : RenderOver(*stream, 1)) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(stream->level.fadeStep.load(), 0.0f);
}

// After the first block no part is listed. After the second block only c remains: it is the one
// part whose events reach 10000.
TEST_F(MixerTest, PartsThatDeliveredTheirLastEventLeaveTheListInTheSameBlock) {
  Start(kBlockFrames);
  MemorySong song(*stream);
  song.AddInstrument(0);
  Part& a = song.AddPart(0, 0, {{.time = 0}});
  Part& b = song.AddPart(1, 0, {{.time = 0}});
  Part& c = song.AddPart(2, 0, {{.time = 0}, {.time = 10000}});
  Part& d = song.AddPart(3, 0, {{.time = 0}});
  for (Part* part : {&a, &b, &c, &d}) song.AddSpart(part, 0);
  song.Finish();
  PlayFrom(song.song(), 0);
  Render(1);
  EXPECT_EQ(song.song().activePartCount, 0);
  Render(1);
  ASSERT_EQ(song.song().activePartCount, 1);
  EXPECT_EQ(song.song().activeParts[0].part, &c);
}

// Note 120, note -1 and a NaN velocity are dropped. The note-60 event plays, but its slide to note
// 200 is dropped, so the trace holds one note-on and its release.
TEST_F(MixerTest, EventsTheInstrumentsCannotPlayAreDropped) {
  Start(kBlockFrames);
  MemorySong song(*stream);
  Trace trace;
  song.SetInstrument(0, new TraceInstrument(trace, 0));
  song.AddSpart(&song.AddPart(0, 0,
                              {{.time = 0, .note = 120},
                               {.time = 0, .note = -1},
                               {.time = 0, .note = 40, .velocity = std::numeric_limits<float>::quiet_NaN()},
                               {.time = 0, .note = 60, .length = 10, .slideNote = 200, .slideLength = 10}}),
                0);
  song.Finish();
  PlayFrom(song.song(), 0);
  Render(10);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"block 0: on 0 note 60", "release 0"}))
      << "only the note in range plays, and without the slide to a note outside it";
}

// Each pass over the one-event part yields one event per tick. The first blocks deliver 0 and then
// 1 event, and after that each block is capped at 2048, though more are due.
TEST_F(MixerTest, APartHandsOutAtMost2048EventsPerBlockAndTheRestLater) {
  Start(kBlockFrames);
  MemorySong song(*stream);
  Trace trace;
  song.SetInstrument(0, new TraceInstrument(trace, 0));
  song.AddSpart(&song.AddPart(0, 0, {{.time = 0}}, 1), 0, 100000);  // a pass per tick
  song.Finish();
  framesPer1600Ticks = 44;  // 4654 ticks per block: 4654 passes due in each
  PlayFrom(song.song(), 0);
  std::vector<std::size_t> perBlock;
  for (int b = 0; b < 5; ++b) {
    const std::size_t before = trace.lines.size();
    Render(1);
    perBlock.push_back(trace.lines.size() - before);
  }
  EXPECT_EQ(perBlock, (std::vector<std::size_t>{0, 1, 2048, 2048, 2048}));
}

// Entry 1 is empty and skipped. Traced: 0.25 × 2 + 1 = 1.5, and sysvolume 0.5 makes it 0.75.
TEST_F(MixerTest, EffectsRunInChainOrderSteppingOverEmptyEntries) {
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.25f).NoteOn(50, 1.0f, -1, -1, -1);
  gearstacks[0].effects[0] = new AffineEffect(2.0f, 0.0f);
  gearstacks[0].effects[2] = new AffineEffect(1.0f, 1.0f);  // entry 1 stays empty
  gearstacks[0].effectCount = 3;
  song.Finish();
  sysvolume = 0.5f;
  EXPECT_FLOAT_EQ(RenderOver(*stream, 1)[0], (0.25f * 2.0f + 1.0f) * 0.5f);
}

// The 4096-frame tail of the effect comes out at exactly 0.125 on every sample, not scaled by its
// length.
TEST_F(MixerTest, EffectTailLongerThanABlockIsSummedOverOneBlock) {
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.25f);  // silent: the effect's tail is all there is
  gearstacks[0].effects[0] = new TailEffect(4096, 0.125f);
  gearstacks[0].effectCount = 1;
  song.Finish();
  for (float sample : RenderOver(*stream, 1)) ASSERT_EQ(sample, 0.125f);
}

TEST_F(MixerTest, SoundEffectBusIsNotFaded) {
  MemorySong song(*stream, 0.0f);
  song.AddInstrument(0, 1, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  const std::vector<float> sample(300, 0.5f);
  soundEffectChannels[3] = SoundEffectChannel{sample.data(), 300, 0, 0.5f, true, false};
  const std::vector<float> out = RenderOver(*stream, 1);
  for (int frame = 0; frame < kBlockFrames; ++frame) ASSERT_EQ(out[static_cast<std::size_t>(frame) * 2], 0.0f)
      << "the bus joins the mix from the block after its first use";
  for (int frame = kBlockFrames; frame < 1024; ++frame) {
    ASSERT_EQ(out[static_cast<std::size_t>(frame) * 2], 0.25f);
    ASSERT_EQ(out[static_cast<std::size_t>(frame) * 2 + 1], 0.25f);
  }
  soundEffectChannels[3].stop = true;
  Render(1);
  EXPECT_EQ(soundEffectChannels[3].data, nullptr);
  for (float s : RenderOver(*stream, 1)) ASSERT_EQ(s, 0.0f);
}

// A 200-frame sample without loop is used up within one buffer, after which the channel's data is
// null.
TEST_F(MixerTest, SoundEffectWithoutLoopIsEmptiedWhenItEnds) {
  MemorySong song(*stream);
  song.Finish();
  const std::vector<float> sample(200, 1.0f);
  soundEffectChannels[0] = SoundEffectChannel{sample.data(), 200, 0, 0.5f, false, false};
  Render(1);
  EXPECT_EQ(soundEffectChannels[0].data, nullptr);
  EXPECT_EQ(SoundEffectBusFrames(), kBlockFrames);
}

// Each frame takes 4 bytes: two 16-bit samples, low byte first. at(1024*4) is the first frame of
// the second buffer, and at(2047*4+2) is the right sample of the last frame.
TEST_F(MixerTest, RecorderWritesSixteenBitLittleEndianRoundedToEven) {
  MemorySong song(*stream);
  song.AddInstrument(0, 1, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  stream->recorderFile = file;
  stream->recording = true;
  Render(1);                 // 0.5 x 32765 = 16382.5: rounds to 16382
  sysvolume = 3.0f;
  Render(1);                 // clipped to 1.0: 32765
  stream->recording = false;
  stream->recorderFile = nullptr;
  EXPECT_EQ(stream->recordedFrames, 2048);
  std::rewind(file);
  std::vector<unsigned char> bytes(2048 * 4);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  const auto at = [&](std::size_t i) { return static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)); };
  EXPECT_EQ(at(0), 16382);
  EXPECT_EQ(at(2), 16382);
  EXPECT_EQ(at(1024 * 4), 32765);
  EXPECT_EQ(at(2047 * 4 + 2), 32765);
}

TEST_F(MixerTest, PositionCountsFramesOverEight) {
  MemorySong song(*stream);
  song.Finish();
  Render(3);
  // 3 × 1024 / 8 = 384.
  EXPECT_EQ(stream->position, 3 * 1024 / 8);
}

TEST_F(MixerTest, SameSongRendersToTheSameBits) {
  // The level is reset before each run so that both runs start from the same state. memcmp demands
  // bit-for-bit equality.
  const auto renderSong = [&] {
    MemorySong song(*stream);
    TestInstrument& instrument = song.AddInstrument(0, 4, 0.125f);
    instrument.voice(1).stereo = true;
    song.AddSpart(&song.AddPart(0, 0, {{.time = 0, .length = 3000}, {.time = 5000, .note = 60, .length = 9000}}, 20000),
                  0, 8);
    song.Finish();
    stream->level.fadeStep = 0.0f;
    stream->level.currentLevel = 1.0f;
    PlayFrom(song.song(), 0);
    fadeout(1500);
    return Render(100);
  };
  const std::vector<float> first = renderSong();
  const std::vector<float> second = renderSong();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

// A song that is not playing (as while it is calibrated) renders gearstack by gearstack over a
// whole buffer, on the mixing thread or on a pool's. Notes that end in different blocks, echoes
// whose taps reach back across blocks and a fade that changes every block must come out as one
// block per buffer gives them.
TEST_F(MixerTest, StoppedSongRendersTheSameSamplesInWholeBuffersAsOneBlockAtATime) {
  // `frames` is the buffer size and `buffers` the count. 128 × 32 and 1024 × 4 both render 4096
  // frames, so the outputs line up. Three slots each get a Gapan with echo times of 4, 8 and 12 ms
  // scaled by slot, and notes that end at different times.
  const auto render = [&](int frames, int buffers, GearstackPool* pool = nullptr) {
    Start(frames);
    stream->pool = pool;
    MemorySong song(*stream);
    for (int slot = 0; slot < 3; ++slot) {
      TestInstrument& instrument = song.AddInstrument(slot, 2, 0.1f + 0.3f * static_cast<float>(slot));
      instrument.NoteOn(50, 0.7f, 900 + 1700 * slot, -1, -1);
      auto* gapan = new Gapan();
      gapan->params.echo = 0.5f;
      gapan->params.echoTime = 0.004f * static_cast<float>(slot + 1);
      gapan->params.echoDensity = 0.3f;
      gapan->params.filter = 0.4f;
      gapan->params.pan = 0.25f * static_cast<float>(slot);
      EXPECT_TRUE(gapan->PrepareForAutomation());
      gearstacks[slot].effects[0] = gapan;
      gearstacks[slot].effectCount = 1;
    }
    song.Finish();
    stream->level.currentLevel = 1.0f;
    fadeout(60);
    std::vector<float> output = Render(buffers);
    stream->pool = nullptr;
    return output;
  };
  const std::vector<float> blocks = render(128, 32);
  // Index 2048 is frame 1024's left sample, the first sample of the second buffer of 1024.
  EXPECT_NE(blocks[2 * 1024], 0.0f) << "the second buffer, the first rendered whole, is silent";
  GearstackPool pool(2);
  // A null pool renders on the mixing thread. The two-thread pool must give the same bits.
  for (GearstackPool* run : {static_cast<GearstackPool*>(nullptr), &pool}) {
    const std::vector<float> whole = render(1024, 4, run);
    ASSERT_EQ(whole.size(), blocks.size());
    EXPECT_EQ(std::memcmp(whole.data(), blocks.data(), whole.size() * sizeof(float)), 0)
        << (run != nullptr ? "on the pool" : "on the mixing thread");
  }
}

}  // namespace
}  // namespace zek::test
