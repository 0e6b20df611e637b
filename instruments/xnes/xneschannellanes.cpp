// The xnes channels' state passes side by side, a channel to a lane of SSE2 vectors.
#include "instruments/xnes/xneschannellanes.h"

#include <emmintrin.h>

#include <cstring>
#include <limits>

namespace zek {
namespace {

// The four channels' phase, volume envelope and duty envelope positions, a channel to a lane.
struct ChannelLanes {
  __m128 phase;
  __m128 vol;
  __m128 duty;  // the pulses' lanes; the others go unused
};

// What moves the lanes in each frame, and the limits beyond which a frame is no longer a plain add.
struct LaneSteps {
  __m128 on;         // all bits set in the lanes of the channels switched on
  __m128 vol;        // the volume positions' step per frame
  __m128 duty;       // the duty positions' step per frame
  __m128 volLimit;   // held: where the volume envelope loops; released: 1, where it ends
  __m128 dutyLimit;  // held: where the duty envelope loops (never for the triangle and the noise)
  // A switched-off channel's lane steps by 0 and meets no limit, so that it stands still.
};

// The lanes one frame on, frame `i` adding its phase steps and the envelope steps: no wrap, loop
// or end taken yet (a released duty position stops at 1 as it always does).
template <bool kReleased>
[[gnu::always_inline]] inline ChannelLanes NextLanes(const ChannelLanes& lanes, const XnesPitchFrames& pitch,
                                                     const LaneSteps& steps, int i) {
  ChannelLanes next = {_mm_add_ps(lanes.phase, _mm_and_ps(steps.on, _mm_loadu_ps(pitch.phaseSteps[i]))),
                       _mm_add_ps(lanes.vol, steps.vol), _mm_add_ps(lanes.duty, steps.duty)};
  if constexpr (kReleased) next.duty = _mm_min_ps(_mm_set1_ps(1.0f), next.duty);
  return next;
}

// The frames from `i` on in which every channel only adds to its positions: no step, no cycle
// start, no envelope loop or end. Returns the first frame that brings one of those (or `count`),
// with the lanes as they were before it.
template <bool kReleased>
[[gnu::always_inline]] inline int AddOnlyFrames(ChannelLanes& lanes, int i, int count, const XnesPitchFrames& pitch,
                                                const LaneSteps& steps, float (*phases)[kXnesChannels],
                                                float (*volPos)[kXnesChannels]) {
  const __m128 one = _mm_set1_ps(1.0f);
  ChannelLanes now = lanes;
  for (; i < count; ++i) {
    std::uint32_t gates;
    std::memcpy(&gates, pitch.steps[i], sizeof gates);
    const ChannelLanes next = NextLanes<kReleased>(now, pitch, steps, i);
    __m128 events = _mm_cmpge_ps(next.phase, one);
    if constexpr (kReleased) {
      events = _mm_or_ps(events, _mm_cmpge_ps(next.vol, steps.volLimit));
    } else {
      events = _mm_or_ps(events, _mm_or_ps(_mm_cmpgt_ps(next.vol, steps.volLimit), _mm_cmpgt_ps(next.duty, steps.dutyLimit)));
    }
    if ((gates | static_cast<std::uint32_t>(_mm_movemask_ps(events))) != 0) break;
    now = next;
    _mm_store_ps(phases[i], now.phase);
    _mm_store_ps(volPos[i], now.vol);
  }
  lanes = now;
  return i;
}

// rows[i][j], frame i's value of channel j (a lane of the frame's vector), into channel j's own
// row: channels[j][i], for i < count, four frames at a time by a 4x4 transpose.
void RowsToChannels(const float (*rows)[kXnesChannels], int count, float* const (&channels)[kXnesChannels]) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128 r0 = _mm_load_ps(rows[i]);
    __m128 r1 = _mm_load_ps(rows[i + 1]);
    __m128 r2 = _mm_load_ps(rows[i + 2]);
    __m128 r3 = _mm_load_ps(rows[i + 3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(channels[0] + i, r0);
    _mm_storeu_ps(channels[1] + i, r1);
    _mm_storeu_ps(channels[2] + i, r2);
    _mm_storeu_ps(channels[3] + i, r3);
  }
  for (; i < count; ++i) {
    for (int j = 0; j < kXnesChannels; ++j) channels[j][i] = rows[i][j];
  }
}

// The switched-on channels' states over a chunk (bit j of `on` for channel j), a channel to a
// lane of SSE2 vectors (part of every x86-64). In most frames a channel only adds to its phase
// and its envelope positions, and the lanes do the channels' adds as one, each lane its
// channel's float operations; an envelope loop, a release's end and a cycle start without a stop
// pending take the same operations in their lanes too, and a pulse's new duty or the noise's new
// table comes from the channel's own code. A frame in which a channel takes a step, or starts a
// cycle with a stop pending, runs each switched-on channel's own frame. Whether a channel is
// heard, the pulse's threshold and the noise table change only at those points, so they are
// written run by run. A switched-off channel's lane stands still, and its state and rows are
// left alone.
template <bool kQuantized, bool kReleased>
void RunChannelStatesInLanes(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch,
                             XnesChannelFrames (&out)[kXnesChannels], XnesNoiseTables& noise,
                             std::int32_t* offChannels, unsigned on) {
  XnesChannelStateRun<0, kQuantized, kReleased> pulse0(v, c, out[0], noise);
  XnesChannelStateRun<1, kQuantized, kReleased> pulse1(v, c, out[1], noise);
  XnesChannelStateRun<kXnesTriangle, kQuantized, kReleased> triangle(v, c, out[kXnesTriangle], noise);
  XnesChannelStateRun<kXnesNoise, kQuantized, kReleased> noiseChannel(v, c, out[kXnesNoise], noise);
  // f(run, j) for each switched-on channel j.
  const auto each = [&](auto&& f) {
    if ((on & 1u) != 0) f(pulse0, 0);
    if ((on & 2u) != 0) f(pulse1, 1);
    if ((on & 4u) != 0) f(triangle, kXnesTriangle);
    if ((on & 8u) != 0) f(noiseChannel, kXnesNoise);
  };
  constexpr int kPulseLanes = 0b0011;
  constexpr int kNoiseLane = 0b1000;

  // The lanes' state: phase, volume envelope and duty envelope (the pulses' lanes; the others
  // go unused) positions, and as bits, the channels heard and those with a stop pending.
  ChannelLanes lanes;
  int heardBits = 0;
  int stopBits = 0;
  const auto load = [&] {
    XnesChannel* ch[kXnesChannels] = {&pulse0.channel(), &pulse1.channel(), &triangle.channel(),
                                      &noiseChannel.channel()};
    lanes.phase = _mm_setr_ps(ch[0]->phase, ch[1]->phase, ch[2]->phase, ch[3]->phase);
    lanes.vol = _mm_setr_ps(ch[0]->volPos, ch[1]->volPos, ch[2]->volPos, ch[3]->volPos);
    lanes.duty = _mm_setr_ps(ch[0]->dutyPos, ch[1]->dutyPos, 0.0f, 0.0f);
    heardBits = 0;
    stopBits = 0;
    for (int j = 0; j < kXnesChannels; ++j) {
      heardBits |= ch[j]->active ? 1 << j : 0;
      stopBits |= ch[j]->stopAtWrap ? 1 << j : 0;
    }
  };
  alignas(16) float phaseLanes[kXnesChannels];
  alignas(16) float volLanes[kXnesChannels];
  alignas(16) float dutyLanes[kXnesChannels];
  const auto store = [&] {
    _mm_store_ps(phaseLanes, lanes.phase);
    _mm_store_ps(volLanes, lanes.vol);
    _mm_store_ps(dutyLanes, lanes.duty);
    each([&](auto& run, int j) {
      run.channel().phase = phaseLanes[j];
      run.channel().volPos = volLanes[j];
      if (j < kXnesTriangle) run.channel().dutyPos = dutyLanes[j];
    });
  };
  load();

  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 onLanes = _mm_castsi128_ps(_mm_setr_epi32((on & 1u) != 0 ? -1 : 0, (on & 2u) != 0 ? -1 : 0,
                                                         (on & 4u) != 0 ? -1 : 0, (on & 8u) != 0 ? -1 : 0));
  const __m128 volStep = _mm_and_ps(onLanes, _mm_set1_ps(kReleased ? c.releasePerSample : c.heldPerSample));
  // Held: the pulses' duty positions move as their volume's; the other lanes never loop.
  const __m128 dutyStep =
      kReleased ? volStep : _mm_and_ps(onLanes, _mm_setr_ps(c.heldPerSample, c.heldPerSample, 0.0f, 0.0f));
  const __m128 loopEnd = _mm_setr_ps(pulse0.loopEnd(), pulse1.loopEnd(), triangle.loopEnd(), noiseChannel.loopEnd());
  const __m128 loopLength = _mm_sub_ps(
      loopEnd, _mm_setr_ps(pulse0.loopStart(), pulse1.loopStart(), triangle.loopStart(), noiseChannel.loopStart()));
  const float never = std::numeric_limits<float>::infinity();
  const __m128 neverLanes = _mm_set1_ps(never);
  const auto onlyOn = [&](__m128 limit) { return _mm_or_ps(_mm_and_ps(onLanes, limit), _mm_andnot_ps(onLanes, neverLanes)); };
  const __m128 volLimit = onlyOn(kReleased ? one : loopEnd);
  const __m128 dutyLoopEnd = onlyOn(_mm_setr_ps(pulse0.dutyLoopEnd(), pulse1.dutyLoopEnd(), never, never));
  const __m128 dutyLoopLength = _mm_setr_ps(pulse0.dutyLoopEnd() - pulse0.dutyLoopStart(),
                                            pulse1.dutyLoopEnd() - pulse1.dutyLoopStart(), 0.0f, 0.0f);

  alignas(16) float phases[kXnesChunkFrames][kXnesChannels];  // after each frame
  alignas(16) float volPos[kXnesChunkFrames][kXnesChannels];
  int steadyFrom = 0;  // the first frame whose heard flag, threshold and table are yet to be written
  const auto steadyUntil = [&](int i) {
    each([&](auto& run, int) { run.Steady(steadyFrom, i); });
    steadyFrom = i;
  };
  const LaneSteps laneSteps = {onLanes, volStep, dutyStep, volLimit, dutyLoopEnd};
  for (int i = 0; i < c.count; ++i) {
    i = AddOnlyFrames<kReleased>(lanes, i, c.count, pitch, laneSteps, phases, volPos);
    if (i == c.count) break;
    std::uint32_t gates;
    std::memcpy(&gates, pitch.steps[i], sizeof gates);
    ChannelLanes next = NextLanes<kReleased>(lanes, pitch, laneSteps, i);
    const __m128 wraps = _mm_cmpge_ps(next.phase, one);
    const int wrapBits = _mm_movemask_ps(wraps);
    if (gates != 0 || (wrapBits & stopBits) != 0) {
      store();
      steadyUntil(i);
      each([&](auto& run, int) { run.Frame(i, pitch, offChannels); });
      steadyFrom = i + 1;
      load();
    } else {
      if constexpr (kReleased) {
        const __m128 ended = _mm_cmpge_ps(next.vol, volLimit);
        const int endBits = _mm_movemask_ps(ended);
        if (endBits != 0) {
          next.vol = _mm_or_ps(_mm_and_ps(ended, one), _mm_andnot_ps(ended, next.vol));
          offChannels[i] += __builtin_popcount(static_cast<unsigned>(endBits));
          if ((endBits & heardBits) != 0) {
            steadyUntil(i);
            each([&](auto& run, int j) {
              if ((endBits >> j & 1) != 0) run.channel().active = false;
            });
            heardBits &= ~endBits;
          }
        }
      } else {
        const __m128 volLoops = _mm_cmpgt_ps(next.vol, volLimit);
        const __m128 dutyLoops = _mm_cmpgt_ps(next.duty, dutyLoopEnd);
        if (_mm_movemask_ps(_mm_or_ps(volLoops, dutyLoops)) != 0) {
          next.vol = _mm_sub_ps(next.vol, _mm_and_ps(volLoops, loopLength));
          next.duty = _mm_sub_ps(next.duty, _mm_and_ps(dutyLoops, dutyLoopLength));
        }
      }
      if (wrapBits != 0) {
        next.phase = _mm_sub_ps(next.phase, _mm_and_ps(wraps, one));
        if ((wrapBits & (kPulseLanes | kNoiseLane)) != 0) {
          steadyUntil(i);
          _mm_store_ps(dutyLanes, next.duty);
          if ((wrapBits & 1) != 0) {
            pulse0.channel().dutyPos = dutyLanes[0];
            pulse0.CycleStarts();
          }
          if ((wrapBits & 2) != 0) {
            pulse1.channel().dutyPos = dutyLanes[1];
            pulse1.CycleStarts();
          }
          if ((wrapBits & kNoiseLane) != 0) noiseChannel.CycleStarts();
        }
      }
      lanes = next;
    }
    _mm_store_ps(phases[i], lanes.phase);
    _mm_store_ps(volPos[i], lanes.vol);
  }
  store();
  steadyUntil(c.count);

  RowsToChannels(phases, c.count, {out[0].phases + 1, out[1].phases + 1, out[2].phases + 1, out[3].phases + 1});
  RowsToChannels(volPos, c.count, {out[0].volPos, out[1].volPos, out[2].volPos, out[3].volPos});
  each([&](auto& run, int) { run.Finish(c.count); });
}

}  // namespace

void RunXnesChannelLanes(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch,
                         XnesChannelFrames (&out)[kXnesChannels], XnesNoiseTables& noise, std::int32_t* offChannels,
                         unsigned on, bool quantized) {
  const bool released = v.channels[0].released;
  if (quantized) {
    released ? RunChannelStatesInLanes<true, true>(v, c, pitch, out, noise, offChannels, on)
             : RunChannelStatesInLanes<true, false>(v, c, pitch, out, noise, offChannels, on);
  } else {
    released ? RunChannelStatesInLanes<false, true>(v, c, pitch, out, noise, offChannels, on)
             : RunChannelStatesInLanes<false, false>(v, c, pitch, out, noise, offChannels, on);
  }
}

}  // namespace zek
