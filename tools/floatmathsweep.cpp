// Compares the float kernels (base/floatmath.h) with the C library's float functions over
// whole input ranges: every float for cos, sin and exp; for pow every float base in [0, 1)
// against eight exponents across the protobass envelope's range, then random pairs; the batched
// cosine (cosMany) over every float, or over the vibrato's phase range [0, 2 pi] alone
// (cosmany-phase); the batched exponential (expMany) over every float; the batched power
// (powMany) over every float base in [0, 1) with the eight exponents. Meant for a glibc 2.36 build on a processor with FMA, whose results the
// kernels reproduce; prints the count of differing inputs per kernel set and exits 1 when any
// differ. Takes minutes.
//
//   floatmathsweep [cos|sin|exp|pow|cosmany|cosmany-phase|expmany|powmany]...   (cos, sin, exp and pow when none
//   is named)
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/cpufeatures.h"
#include "base/floatkernelset.h"
#include "base/floatmath.h"

namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }
float FromBits(std::uint32_t b) { return std::bit_cast<float>(b); }
bool Same(float a, float b) { return Bits(a) == Bits(b) || (a != a && b != b); }

struct Tally {
  const char* set;
  const zek::FloatKernelSet* kernels;
  std::uint64_t differing = 0;
};

void Report(const char* what, std::uint64_t inputs, const std::vector<Tally>& tallies) {
  for (const Tally& t : tallies) {
    std::printf("%-4s %-9s %llu inputs, %llu differ from the C library\n", what, t.set,
                static_cast<unsigned long long>(inputs), static_cast<unsigned long long>(t.differing));
  }
}

void Note(Tally& t, float x, float y, float expected, float got) {
  if (!Same(expected, got) && t.differing++ < 5) {
    std::printf("  %s: (%a, %a): library %a, kernel %a\n", t.set, static_cast<double>(x), static_cast<double>(y),
                static_cast<double>(expected), static_cast<double>(got));
  }
}

std::uint64_t SweepUnary(const char* what, float (*library)(float), float (*zek::FloatKernelSet::*member)(float),
                         std::vector<Tally>& tallies) {
  std::uint64_t inputs = 0;
  for (std::uint64_t b = 0; b <= 0xffffffffu; ++b) {
    const float x = FromBits(static_cast<std::uint32_t>(b));
    const float expected = library(x);
    for (Tally& t : tallies) Note(t, x, 0.0f, expected, (t.kernels->*member)(x));
    ++inputs;
  }
  Report(what, inputs, tallies);
  return inputs;
}

// Every float from bit pattern `first` to `last` through a batched function of each FMA set,
// a batch at a time, against `library`. The portable set's batches are its scalar functions in
// a loop, which the scalar sweeps cover (and which would take hours here).
template <typename Library, typename Batch>
void SweepMany(const char* what, std::uint32_t first, std::uint32_t last, Library library, Batch batch,
               float y, std::vector<Tally>& allTallies) {
  std::vector<Tally*> tallies;
  for (Tally& t : allTallies) {
    if (t.kernels != &zek::kPortableFloatKernels) tallies.push_back(&t);
  }
  constexpr int kBatch = 4096;
  std::vector<float> x(kBatch), expected(kBatch), got(kBatch);
  std::uint64_t inputs = 0;
  for (std::uint64_t b = first; b <= last;) {
    int count = 0;
    for (; count < kBatch && b <= last; ++count, ++b) {
      x[static_cast<std::size_t>(count)] = FromBits(static_cast<std::uint32_t>(b));
      expected[static_cast<std::size_t>(count)] = library(x[static_cast<std::size_t>(count)]);
    }
    for (Tally* t : tallies) {
      batch(*t->kernels, x.data(), got.data(), count);
      for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) Note(*t, x[i], y, expected[i], got[i]);
    }
    inputs += static_cast<std::uint64_t>(count);
  }
  for (const Tally* t : tallies) Report(what, inputs, {*t});
}

void SweepCosMany(const char* what, std::uint32_t first, std::uint32_t last, std::vector<Tally>& tallies) {
  SweepMany(
      what, first, last, [](float x) { return std::cos(x); },
      [](const zek::FloatKernelSet& k, const float* x, float* got, int count) { k.cosMany(x, got, count); }, 0.0f,
      tallies);
}

// The envelope's exponents 0.5 + 3 c^2 for curve knobs c across its range.
constexpr float kEnvelopeCurves[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 1.0f, 2.0f, 16.0f};

void SweepPow(std::vector<Tally>& tallies) {
  std::uint64_t inputs = 0;
  for (const float c : kEnvelopeCurves) {
    const float y = 0.5f + 3.0f * (c * c);
    for (std::uint32_t b = 0; b < 0x3f800000u; ++b) {
      const float x = FromBits(b);
      const float expected = std::pow(x, y);
      for (Tally& t : tallies) Note(t, x, y, expected, t.kernels->pow(x, y));
      ++inputs;
    }
  }
  std::mt19937_64 random(1);
  for (int i = 0; i < 100000000; ++i) {
    const std::uint64_t r = random();
    const float x = FromBits(static_cast<std::uint32_t>(r));
    const float y = FromBits(static_cast<std::uint32_t>(r >> 32));
    const float expected = std::pow(x, y);
    for (Tally& t : tallies) Note(t, x, y, expected, t.kernels->pow(x, y));
    ++inputs;
  }
  Report("pow", inputs, tallies);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) names = {"cos", "sin", "exp", "pow"};
  std::vector<Tally> tallies;
  std::uint64_t total = 0;
  if (zek::ProcessorHasFma()) tallies.push_back({"fma", &zek::kFmaFloatKernels});
  if (zek::ProcessorHasFma() && zek::ProcessorHasAvx2()) tallies.push_back({"fma+avx2", &zek::kFmaAvx2FloatKernels});
  tallies.push_back({"portable", &zek::kPortableFloatKernels});
  for (const std::string& name : names) {
    for (Tally& t : tallies) {
      total += t.differing;
      t.differing = 0;
    }
    if (name == "cos") {
      SweepUnary("cos", [](float x) { return std::cos(x); }, &zek::FloatKernelSet::cos, tallies);
    } else if (name == "sin") {
      SweepUnary("sin", [](float x) { return std::sin(x); }, &zek::FloatKernelSet::sin, tallies);
    } else if (name == "exp") {
      SweepUnary("exp", [](float x) { return std::exp(x); }, &zek::FloatKernelSet::exp, tallies);
    } else if (name == "pow") {
      SweepPow(tallies);
    } else if (name == "cosmany") {
      SweepCosMany("cosMany", 0, 0xffffffffu, tallies);
    } else if (name == "cosmany-phase") {
      SweepCosMany("cosMany", 0, Bits(6.2831855f), tallies);
    } else if (name == "expmany") {
      SweepMany(
          "expMany", 0, 0xffffffffu, [](float x) { return std::exp(x); },
          [](const zek::FloatKernelSet& k, const float* x, float* got, int count) { k.expMany(x, got, count); },
          0.0f, tallies);
    } else if (name == "powmany") {
      for (const float c : kEnvelopeCurves) {
        const float y = 0.5f + 3.0f * (c * c);
        SweepMany(
            "powMany", 0, 0x3f7fffffu, [y](float x) { return std::pow(x, y); },
            [y](const zek::FloatKernelSet& k, const float* x, float* got, int count) { k.powMany(x, y, got, count); },
            y, tallies);
      }
    } else {
      std::fprintf(stderr, "floatmathsweep: unknown function '%s' (cos, sin, exp, pow, cosmany or cosmany-phase)\n", name.c_str());
      return 2;
    }
  }
  for (const Tally& t : tallies) total += t.differing;
  return total == 0 ? 0 : 1;
}
