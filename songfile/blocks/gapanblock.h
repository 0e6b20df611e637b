// The gapan block: the parameter block as the file's version stores it (1056 bytes in ZEK01
// and ZEK02, 1064 in ZEK03, 1068 in ZEK04 and ZEK05), without a name.
//
// Main thread, while nothing renders (song load) or from a writer.
#pragma once

#include "songfile/blocks/blockframe.h"

namespace zek {

class Gapan;
class KnobWriter;

// Reads the block after its stored size. A size other than the version's is logged and
// skipped (false); a negative size or a block cut short refuses the file (false). The fields
// the version lacks become 0. Takes the echo rings when echo is above 0, from the load's
// memory budget first (a budget that cannot hold them refuses the file).
bool LoadGapanBlock(Gapan& gapan, SongReader& reader, const StoredBlock& stored);
// Writes type key, the version's size and block; false for a version index outside 0..4.
bool WriteGapanBlock(Gapan& gapan, KnobWriter& writer, int versionIndex);

}  // namespace zek
