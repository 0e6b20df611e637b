// The mixer: renders the stream's gearstacks in 128-frame blocks into the master bus.
//
// Runs inside the mix only: from RenderCallback with the lock held, or from calibration on the
// main thread with the lock held.
#pragma once

#include <atomic>
#include <cstdint>

namespace zek {

struct AudioStream;

constexpr int kBlockFrames = 128;

extern std::atomic<std::int32_t> silencems;  // ms of continuous near-silence
extern float calibrationlevel;               // running minimum lowered while calibrating (main thread)
extern std::atomic<float> avg_peak;          // mean |right| of the last buffer, before clipping

// Renders `frames` frames (at most stream.allocatedFrames) into the work buffers, applies the
// level and sysvolume, clips, writes interleaved stereo to `output` (may be null: render and
// measure only) and measures. Frames past the last whole 128-frame block are silence. Samples
// that are not finite leave the master bus as 0.
void mixbuffer(AudioStream& stream, float* output, int frames);

}  // namespace zek
