// The swave block and its samples through the song reader and the knob writer.
#include "songfile/blocks/swaveblock.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/debuglog.h"
#include "instruments/swave/swave.h"
#include "songfile/blocks/sample16.h"
#include "songfile/knobwriter.h"
#include "songfile/reserve.h"
#include "songfile/songreader.h"

namespace zek {
namespace {

// The stored size is not checked against a fixed length here, because the slot counts in the
// parameter block decide how many sample bytes follow.
constexpr BlockShape kSwaveShape = {.sizeChecked = false, .paramBytes = sizeof(SwaveParams)};
constexpr std::int32_t kPieceFrames = 512;  // samples pass through the reader and writer in pieces

// The stored value of a sample: within -32767..32767, NaN stored as silence.
std::int16_t ToSample16(float value) {
  // NaN is the only value that is not equal to itself, so NaN is stored as 0. Values past ±1 are
  // clamped, so -1.0 gives -32767 and -32768 is never written. With the default rounding mode, 0.5
  // scales to 16383.5, which rounds to the even 16384.
  if (!(value == value)) return 0;
  const float scaled = std::nearbyint(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

// Reads the samples of every slot into `samples`; slot k's count may shrink to what it keeps.
bool ReadSlots(Swave& swave, SongReader& reader, const char* name, std::vector<float> (&samples)[kSwaveSlots]) {
  for (int k = 0; k < kSwaveSlots; ++k) {
    const std::int32_t count = swave.block.frameCount[k];
    if (count <= 0) continue;
    // The product is taken in 64 bits so that 2 * count cannot overflow for any int32 count. The
    // file must hold the whole stored sample, including frames that will be dropped, before
    // anything is reserved or allocated.
    const std::int64_t bytes = 2 * static_cast<std::int64_t>(count);
    const std::int64_t available = reader.BytesLeft();
    if (bytes > available) {
      reader.Refuse("swave \"%s\": frameCount[%d] is %d frames (%lld bytes) but only %lld bytes follow", name, k,
                    count, static_cast<long long>(bytes), static_cast<long long>(available));
      return false;
    }
    // Only the kept frames are charged to the load's memory budget, at four bytes per float. For
    // example, 100000 kept frames reserve 400000 bytes.
    const std::int32_t kept = std::min(count, kSwaveMaxFrames);
    const std::int64_t keptBytes = static_cast<std::int64_t>(kept) * static_cast<std::int64_t>(sizeof(float));
    if (!kfreserve(reader, keptBytes, "swave \"%s\": frameCount[%d] is %d frames (%lld bytes)", name, k, count,
                   static_cast<long long>(keptBytes))) {
      return false;
    }
    // The vector is sized only after the budget accepts it.
    samples[k].resize(static_cast<std::size_t>(kept));
    // The full count is passed so that the reader also consumes the dropped frames and the next
    // block starts at the right byte.
    if (!ReadSamples16(reader, samples[k].data(), count, kept, kPieceFrames)) return false;
    if (kept < count) {
      debuglog("swave \"%s\": slot %d keeps the first %d of its %d frames", name, k, kept, count);
      // The count shrinks to match the vector, so the block stays consistent with its samples and
      // a later write stores only the kept frames.
      swave.block.frameCount[k] = kept;
    }
  }
  return true;
}

}  // namespace

bool LoadSwaveBlock(Swave& swave, SongReader& reader, const StoredBlock& stored) {
  BlockFrame frame(reader, swave, swave.block);
  if (!frame.Read(kSwaveShape, stored)) return false;
  // The slots are read into local vectors and swapped in only after every slot has been read. A
  // refusal partway through leaves swave.samples as it was, and Commit is never reached.
  std::vector<float> samples[kSwaveSlots];
  if (!ReadSlots(swave, reader, frame.name(), samples)) return false;
  for (int k = 0; k < kSwaveSlots; ++k) swave.samples[k].swap(samples[k]);
  frame.Commit();
  return true;
}

bool WriteSwaveBlock(Swave& swave, KnobWriter& writer, int) {
  std::int64_t sampleFrames = 0;
  // A slot with a negative count adds nothing, as on load, where such slots are skipped.
  for (std::int32_t count : swave.block.frameCount) sampleFrames += std::max(count, 0);
  // Each frame adds two bytes, so a single slot of 1000 frames adds 2000 bytes to the name and
  // block.
  const std::int64_t blockBytes = kTypeNameBytes + static_cast<std::int64_t>(sizeof swave.block) + 2 * sampleFrames;
  // The size field is 32-bit, so a sample set that would overflow it returns false before any byte
  // is written.
  if (blockBytes > INT32_MAX) return false;

  WriteBlockFrame(writer, swave.typeName, static_cast<std::int32_t>(blockBytes), swave.name, &swave.block,
                  sizeof swave.block);

  unsigned char piece[2 * kPieceFrames];
  for (int k = 0; k < kSwaveSlots; ++k) {
    const std::int32_t count = swave.block.frameCount[k];
    const std::vector<float>& sample = swave.samples[k];
    for (std::int32_t done = 0; done < count;) {
      const std::int32_t frames = std::min(kPieceFrames, count - done);
      for (std::int32_t i = 0; i < frames; ++i) {
        const auto index = static_cast<std::size_t>(done + i);
        // If a vector is shorter than its slot's frameCount, zeros pad it out, so the bytes
        // written always match the size announced in the frame.
        const std::int16_t value = index < sample.size() ? ToSample16(sample[index]) : std::int16_t{0};
        // The low byte goes first. For example, -2 (0xFFFE) is written as fe ff.
        piece[2 * i] = static_cast<unsigned char>(value & 0xff);
        piece[2 * i + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
      }
      writer.WritePlain(piece, 2 * static_cast<std::size_t>(frames));
      done += frames;
    }
  }
  // The writes report nothing themselves, so the result comes from whether the writer was refused
  // along the way.
  return !writer.Refused();
}

}  // namespace zek
