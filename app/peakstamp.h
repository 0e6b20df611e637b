// The time stamp in a WAV file's PEAK chunk, which libsndfile writes into every float RF64
// file and which would make two renders of the same songs differ by the second they ran in.
//
// Main thread only, on a finished file.
#pragma once

namespace zek {

// Sets the PEAK chunk's time stamp (seconds since 1970) to 0 in the RIFF/WAVE or RF64 file
// open on `fd`; the peak values themselves stay. Does nothing to a file without the chunk or
// one that cannot be read back (a pipe). False only when the stamp was found but could not be
// written.
bool ClearPeakTimestamp(int fd);

}  // namespace zek
