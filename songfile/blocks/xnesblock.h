// The xnes block: the 64-byte name, then the parameter block of 4792 bytes, or of 4788 in
// older blocks without reservedWord.
//
// Main thread, while nothing renders (song load) or from a writer.
#pragma once

#include "songfile/blocks/blockframe.h"

namespace zek {

class Xnes;
class KnobWriter;

// Reads the block after its stored size; a size other than 4856 or 4852 is skipped and
// refused (false) with the "incompatible version" log line. The older block leaves
// reservedWord as it was.
bool LoadXnesBlock(Xnes& xnes, SongReader& reader, const StoredBlock& stored);
// Writes key, size, name and the block of `storedBytes` bytes (any file version).
bool WriteXnesBlock(Xnes& xnes, KnobWriter& writer, int versionIndex);

}  // namespace zek
