// Expected renders on disk and their comparison with a fresh render.
#include "goldenfile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace zek::test {
namespace {

// With 4-byte samples and 2 interleaved channels, one frame is 8 bytes. Every file size must be a
// multiple of 8.
constexpr std::size_t kBytesPerSample = 4;
constexpr std::size_t kChannels = 2;
// Below this root mean square (full scale 1.0) a channel counts as silent.
constexpr double kSilentRms = 0.01;
// A render with fewer different sample values is a constant, a bare square or a click.
constexpr std::size_t kMinDistinctValues = 64;

// %.9g gives enough significant digits to tell any two floats apart. The raw bits also separate
// 0.0 from -0.0 and one NaN from another.
std::string Value(float sample) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (bits 0x%08x)", static_cast<double>(sample),
                static_cast<unsigned>(std::bit_cast<std::uint32_t>(sample)));
  return text;
}

}  // namespace

// On either failure `samples` is left as it was. The bytes are put together low byte first, so the
// result does not depend on the host's byte order.
bool ReadGoldenFile(const std::string& path, std::vector<float>* samples, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  // Stream-buffer iterators read every byte raw, skipping nothing.
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() % (kBytesPerSample * kChannels) != 0) {
    *error = path + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of stereo float32 frames";
    return false;
  }
  samples->resize(bytes.size() / kBytesPerSample);
  for (std::size_t i = 0; i < samples->size(); ++i) {
    const unsigned char* b = &bytes[i * kBytesPerSample];
    // For example, the bytes 00 00 80 3f give 0x3f800000, which is 1.0f.
    const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                               std::uint32_t{b[3]} << 24;
    (*samples)[i] = std::bit_cast<float>(bits);
  }
  return true;
}

// This writes any number of samples, an odd count included; the tests use that to make a file
// holding part of a frame.
bool WriteGoldenFile(const std::string& path, const std::vector<float>& samples, std::string* error) {
  std::vector<unsigned char> bytes(samples.size() * kBytesPerSample);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
    for (std::size_t k = 0; k < kBytesPerSample; ++k) {
      bytes[i * kBytesPerSample + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is closed before its state is tested, so a failure while flushing the last bytes is
  // also reported.
  out.close();
  if (!out) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

std::string DescribeDifference(const std::vector<float>& expected, const std::vector<float>& actual) {
  if (expected.size() != actual.size()) {
    return "the expected render holds " + std::to_string(expected.size() / kChannels) + " frames, the new one " +
           std::to_string(actual.size() / kChannels);
  }
  // This starts past the end and is set only at the first mismatch; the count keeps running after
  // that.
  std::size_t first = expected.size();
  std::size_t differing = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Samples are compared as bits, not as float values, so 0.0 and -0.0 differ and a NaN equals
    // only the same NaN.
    if (std::bit_cast<std::uint32_t>(expected[i]) == std::bit_cast<std::uint32_t>(actual[i])) continue;
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return {};
  // Samples are interleaved, so index / 2 is the frame and an even index is left. Index 601, for
  // example, is frame 300 right.
  return "first difference at frame " + std::to_string(first / kChannels) + (first % kChannels == 0 ? " left" : " right") +
         ": expected " + Value(expected[first]) + ", actual " + Value(actual[first]) + "; " +
         std::to_string(differing) + " of " + std::to_string(expected.size()) + " samples differ";
}

// The checks run in a fixed order, and the first fault found is returned: empty render, then a
// non-finite or clipped sample (at its frame), then a quiet channel (left before right), then
// sound in fewer than half the frames, then too few distinct values. A trailing odd sample is
// ignored.
std::string DescribeTrivialRender(const std::vector<float>& interleaved) {
  const std::size_t frames = interleaved.size() / kChannels;
  if (frames == 0) return "the render is empty";
  double sumSquares[kChannels] = {};
  std::size_t soundingFrames = 0;
  std::set<float> distinct;
  for (std::size_t f = 0; f < frames; ++f) {
    bool sounding = false;
    for (std::size_t c = 0; c < kChannels; ++c) {
      const float sample = interleaved[f * kChannels + c];
      if (!std::isfinite(sample)) return "frame " + std::to_string(f) + " holds " + Value(sample);
      // A sample of exactly ±1 counts as clipped.
      if (!(std::fabs(sample) < 1.0f)) return "frame " + std::to_string(f) + " is clipped: " + Value(sample);
      sumSquares[c] += static_cast<double>(sample) * sample;
      sounding = sounding || sample != 0.0f;
      // The set stops growing at 64 entries, because the only question is whether 64 distinct
      // values are reached.
      if (distinct.size() < kMinDistinctValues) distinct.insert(sample);
    }
    if (sounding) ++soundingFrames;
  }
  for (std::size_t c = 0; c < kChannels; ++c) {
    const double rms = std::sqrt(sumSquares[c] / static_cast<double>(frames));
    if (rms < kSilentRms) {
      return std::string(c == 0 ? "left" : "right") + " channel is near silent (rms " + std::to_string(rms) + ")";
    }
  }
  // Fewer than half the frames sound: for 512 frames, 255 sounding frames fail and 256 pass.
  if (soundingFrames * 2 < frames) {
    return "only " + std::to_string(soundingFrames) + " of " + std::to_string(frames) + " frames sound";
  }
  if (distinct.size() < kMinDistinctValues) {
    return "only " + std::to_string(distinct.size()) + " different sample values";
  }
  return {};
}

}  // namespace zek::test
