// Stored expected renders: raw little-endian float32, interleaved stereo, nothing else. Reading,
// writing, and comparing them bit for bit with a fresh render.
#pragma once

#include <string>
#include <vector>

namespace zek::test {

// Reads the whole file. False, with `error` naming the file and the fault, when it cannot be
// opened or its size is not a whole number of stereo float32 frames.
bool ReadGoldenFile(const std::string& path, std::vector<float>* samples, std::string* error);
// Writes the samples, replacing the file. False, with `error`, when it cannot be written.
bool WriteGoldenFile(const std::string& path, const std::vector<float>& samples, std::string* error);

// Empty when both hold the same number of samples with the same bits (0.0 and -0.0 differ, a NaN
// matches only the same NaN). Otherwise says how they differ: the first differing frame and
// channel with both values, and how many samples differ.
std::string DescribeDifference(const std::vector<float>& expected, const std::vector<float>& actual);

// Empty when the render is worth storing: every sample finite and strictly inside (-1, 1) (the
// master bus clamps to [-1, 1], so a sample at the bound means clipping), both channels sound,
// and the sound is spread over the render rather than a click. Otherwise the first fault found.
std::string DescribeTrivialRender(const std::vector<float>& interleaved);

}  // namespace zek::test
