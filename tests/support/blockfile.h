// Helpers for the parameter-block tests of every type: a field read out of a byte image, and one
// block written to and read back from a file through the knob writer and the song reader, framed
// the way the registry reads it (type key first) with an int32 after it to show the block was
// consumed.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "songfile/knobwriter.h"
#include "songfile/songreader.h"

namespace zek::test {

// The value of type T that starts `offset` bytes into the byte image `block`.
template <typename T, typename Block>
T At(const Block& block, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof value);
  return value;
}

// Writes a song-file-shaped file: the knob header, whatever `write` writes (it returns whether
// the write succeeded, which is expected), then `trailer`.
void WriteBlockFile(const std::string& path, const std::function<bool(KnobWriter&)>& write, std::int32_t trailer);

// Reads the header and the 64-byte type key (expected to be `typeKey`), then lets `load` read
// the block; `trailer` receives the int32 that follows and `refusal` (when given) the reader's
// refusal text, empty when none. Returns what `load` returned.
bool LoadBlockFile(const std::string& path, const char* typeKey, const std::function<bool(SongReader&)>& load,
                   std::int32_t& trailer, std::string* refusal = nullptr);

}  // namespace zek::test
