// Loads a song file of any of the five versions into the song model.
//
// Main thread. While it replaces the song, the receiver (the engine) keeps the song from being
// rendered; without a receiver nothing may render meanwhile.
#pragma once

#include <cstddef>
#include <string>

namespace zek {

class SongReceiver;
struct Part;
struct Song;
class SongReader;

// True when the file was opened, carried a known magic and was read to its end. False leaves
// the previous song (failure before anything was destroyed) or an empty song, and puts the
// reason (naming the byte offset and the field where it applies) into *error. The receiver,
// when given, is told before the model changes and gets the loaded song (songreceiver.h).
bool LoadSong(const char* path, std::string* error = nullptr, SongReceiver* receiver = nullptr);
// LoadSong over the `size` bytes of a song file at `bytes` (the fuzzer, tests).
bool LoadSongFromMemory(const void* bytes, std::size_t size, std::string* error = nullptr,
                        SongReceiver* receiver = nullptr);
// Reads one part block into a new part.
bool LoadPart(Part& part, SongReader& reader, int versionIndex);
// Reads the song block; sparts look for their parts in slots 0..searchCount-1.
bool LoadSongBlock(Song& song, SongReader& reader, Part** parts, int searchCount);

}  // namespace zek
