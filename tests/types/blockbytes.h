// A type's stored block as bytes: what the registry's writer puts after the 64-byte type key
// (the int32 size, then for instruments the 64-byte name, then the parameter block and whatever
// follows it), and a load of such bytes from song-file-shaped bytes in memory, framed as the
// registry reads them.
//
// Main thread, while nothing renders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "songfile/songreader.h"
#include "types/registeredtype.h"

namespace zek::test {

// The bytes after the type key that the type's writer writes for the version; fails the test
// when the writer fails or writes another key.
std::string WrittenBlock(TypeObject& object, int versionIndex);

struct BlockLoad {
  bool accepted = false;      // what Load returned
  bool refused = false;       // the reader refuses the file
  std::string refusal;
  bool consumedExactly = false;  // the word after the block was read next
  std::string log;            // the debug log lines written during the load (when asked for)
};

enum class Trailer { Follows, None };
enum class Log { Off, Kept };

// Loads `block` (bytes after the type key) into the object as a file of the version. A marker
// word follows the block, or the file ends with it. With the log kept, the lines the load
// writes are returned.
BlockLoad LoadBlock(TypeObject& object, const std::string& block, int versionIndex,
                    Trailer trailer = Trailer::Follows, Log log = Log::Off);

// Blocks written behind their type key into one song file in memory, then loaded one after
// another through one reader: many loads for one file.
class BlockSequence {
 public:
  BlockSequence(const std::string& typeKey, const std::vector<std::string>& blocks);
  ~BlockSequence();
  BlockSequence(const BlockSequence&) = delete;
  BlockSequence& operator=(const BlockSequence&) = delete;

  // Loads the next block as a file of the version; false when the object refuses it or none
  // is left.
  bool LoadNext(TypeObject& object, int versionIndex);

 private:
  std::vector<std::uint8_t> bytes_;  // the file, which the reader reads in place
  SongReader reader_;
  std::size_t left_ = 0;
};

// The int32 size at the start of a block, and a copy with another size written there.
std::int32_t StoredSize(const std::string& block);
std::string WithStoredSize(std::string block, std::int32_t size);
// Where byte `offset` of the parameter block lies in a block of the kind.
std::size_t ParamAt(TypeKind kind, std::int32_t offset);

}  // namespace zek::test
