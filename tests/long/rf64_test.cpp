// A render longer than 4 GiB of data: the header must say RF64 with the true sizes, and the
// last frames must read back as the song's. Minutes of processor time and gigabytes of disk:
// run by tools/long-check, not by ./check.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

constexpr std::int64_t kSampleRate = 44100;
constexpr std::int64_t kFrameBytes = 8;         // two 32-bit floats
constexpr std::int64_t kBufferFrames = 1024;    // the render writes whole buffers
constexpr std::int64_t kFourGiB = 1LL << 32;
// 3 h 24 min: a little more than the 4 GiB a RIFF size field can count.
constexpr int kSeconds = 12240;

std::uint32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t LittleEndian64(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(LittleEndian32(bytes)) | static_cast<std::uint64_t>(LittleEndian32(bytes + 4)) << 32;
}

TEST(LongRender, PastFourGiBIsAValidRf64File) {
  ASSERT_TRUE(e2e::HaveSongWriter()) << "needs the song writer (songfile/songwriter.h) for its fixture song";
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("endless.zek"), e2e::FixtureSong{4, true, 48}, &error)) << error;

  const auto start = std::chrono::steady_clock::now();
  std::string err;
  ASSERT_EQ(e2e::Run({"--render", "long.wav", "--volume", "1", "--seconds", std::to_string(kSeconds), "--quiet",
                      "endless.zek"},
                     dir.path(), dir.path(), &err),
            0)
      << err;
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "rendered " << kSeconds << " s of audio in " << wallSeconds << " s of wall time\n";

  // The song starts at frame 0 and is cut after exactly kSeconds; the buffer holding the cut
  // is the last one written.
  const std::int64_t cutFrame = kSeconds * kSampleRate;
  const std::int64_t frames = (cutFrame / kBufferFrames + 1) * kBufferFrames;
  const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames * kFrameBytes);
  ASSERT_GT(dataBytes, static_cast<std::uint64_t>(kFourGiB));

  // RF64, "WAVE", then the ds64 chunk with the 64-bit sizes of the file and of the data.
  unsigned char header[48];
  {
    std::ifstream in(dir.file("long.wav"), std::ios::binary);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header));
  }
  EXPECT_EQ(std::memcmp(header, "RF64", 4), 0);
  EXPECT_EQ(LittleEndian32(header + 4), 0xFFFFFFFFu);
  EXPECT_EQ(std::memcmp(header + 8, "WAVE", 4), 0);
  ASSERT_EQ(std::memcmp(header + 12, "ds64", 4), 0);
  const std::uint64_t fileBytes = std::filesystem::file_size(dir.file("long.wav"));
  EXPECT_EQ(LittleEndian64(header + 20), fileBytes - 8);
  EXPECT_EQ(LittleEndian64(header + 28), dataBytes);
  EXPECT_EQ(LittleEndian64(header + 36), static_cast<std::uint64_t>(frames));

  // The reader agrees, and the last second before the cut still holds the song's notes.
  SF_INFO info{};
  SNDFILE* file = sf_open(dir.file("long.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  const std::int64_t tailFrames = frames - (cutFrame - kSampleRate);
  std::vector<float> tail(static_cast<std::size_t>(tailFrames * 2));
  ASSERT_EQ(sf_seek(file, cutFrame - kSampleRate, SEEK_SET), cutFrame - kSampleRate);
  ASSERT_EQ(sf_readf_float(file, tail.data(), tailFrames), tailFrames);
  sf_close(file);
  float songPeak = 0.0f;
  float afterCutPeak = 0.0f;
  for (std::int64_t i = 0; i < tailFrames * 2; ++i) {
    const float sample = tail[static_cast<std::size_t>(i)];
    ASSERT_TRUE(std::isfinite(sample));
    float& peak = i < kSampleRate * 2 ? songPeak : afterCutPeak;
    peak = std::max(peak, std::fabs(sample));
  }
  EXPECT_GT(songPeak, 0.01f);
  EXPECT_EQ(afterCutPeak, 0.0f);
}

}  // namespace
}  // namespace zek
