// Loads a song file of any of the five versions into the song model.
//
// Main thread. Takes the mix lock and raises the stream's loading flag while it replaces the
// song, so the callback writes silence meanwhile.
#pragma once

#include <cstddef>
#include <string>

namespace zek {

struct Part;
struct Song;
class SongReader;

// True when the file was opened, carried a known magic and was read to its end. False leaves
// the previous song (failure before anything was destroyed) or an empty song, and puts the
// reason (naming the byte offset and the field where it applies) into *error.
bool LoadSong(const char* path, std::string* error = nullptr);
// LoadSong over the `size` bytes of a song file at `bytes` (the fuzzer, tests).
bool LoadSongFromMemory(const void* bytes, std::size_t size, std::string* error = nullptr);
// Reads one part block into a new part.
bool LoadPart(Part& part, SongReader& reader, int versionIndex);
// Reads the song block; sparts look for their parts in slots 0..searchCount-1.
bool LoadSongBlock(Song& song, SongReader& reader, Part** parts, int searchCount);

}  // namespace zek
