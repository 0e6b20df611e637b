// A small song built in memory that uses every instrument and effect type: parts with events,
// an arrangement (one spart whose part is missing), muted rows, and knob recordings on the
// song's tempo and volume and on instrument and effect parameters. Tests, the fuzzing corpus
// and tools write it with the song writer.
//
// Main thread, while nothing renders.
#pragma once

namespace zek {

// Empties the song model (creating it when needed) and builds the sample song in it.
void BuildSampleSong();

}  // namespace zek
