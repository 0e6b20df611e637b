// Placeholder mix until the engine lands: the stream renders silence and measures it.
#include "audio/mixer.h"

#include <algorithm>

#include "audio/audiostream.h"

namespace zek {

std::atomic<std::int32_t> silencems{0};
float calibrationlevel = 1.3f;
float avg_peak = 0.0f;

void mixbuffer(AudioStream& stream, float* output, int frames) {
  frames = std::min(frames, stream.allocatedFrames);
  if (output != nullptr) std::fill_n(output, static_cast<std::size_t>(frames) * 2, 0.0f);
  avg_peak = 0.0f;
  silencems += frames / 44;
}

}  // namespace zek
