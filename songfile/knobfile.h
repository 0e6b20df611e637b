// The knob-tracking file layer: every song-file byte passes through here and is counted, so
// that recorded knobs are found at their stored byte positions and bound to live floats.
//
// One file is open through the layer at a time; its state is global. Main thread only, while
// nothing renders (song load) or from a writer (tools, tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zek {

struct Song;
class Instrument;
class Effect;

constexpr int kKnobHeaderEntries = 1024;
constexpr int kKnobHeaderBytes = 4 + 4 * kKnobHeaderEntries * 2;  // 8196

// Resets the layer and opens the file; a mode starting with 'w' leaves room for the header.
// A mode starting with 'r' opens only a regular file, without ever waiting in the open (a FIFO
// or a device is refused). None, with the reason in kfopenerror(), when the file cannot be opened.
std::FILE* kfopen(const char* path, const char* mode);
// Why the latest kfopen returned none ("not a regular file (a FIFO)", "cannot open the file: ...").
const char* kfopenerror();
// Reading: reads the knob header. Writing: writes the header at the start of the file.
void kfsaveknobs(std::FILE* file);
// A read during which knob positions are watched, byte by byte. Returns fread's result.
// Every read (kfread, kfreadplain, kfskip) stops at a cancel request (base/cancel.h) and
// refuses the file as "interrupted"; large reads are checked every MiB.
std::size_t kfread(void* dest, std::size_t size, std::size_t count, std::FILE* file);
// A write during which knobs (floats driven by a knobrec of theSong) are entered in the header.
std::size_t kfwrite(const void* src, std::size_t size, std::size_t count, std::FILE* file);
// Reads or writes without watching; only counts the bytes.
std::size_t kfreadplain(void* dest, std::size_t size, std::size_t count, std::FILE* file);
std::size_t kfwriteplain(const void* src, std::size_t size, std::size_t count, std::FILE* file);
// Reads and discards n bytes. A negative n, or one that runs past the end, refuses the file.
void kfskip(std::FILE* file, std::int32_t n);
// Binds the found knobs (when reading a file that was not refused) and closes the file.
// Returns fclose's result.
int kfclose(std::FILE* file);
// Binds the first unbound knobrec of the song whose storedRef matches to `live`.
void KnobToMemPos(Song& song, std::uint32_t storedRef, float* live);

// The running byte position (bytes that have passed through the layer since the start).
std::int32_t kfpos();
// Bytes between the current position and the end of the file being read.
std::int64_t kfbytesleft(std::FILE* file);

// Bad input: records the first reason that makes the open file unreadable, prefixed with the
// byte offset of what it is about: the start of the latest read (the field just read) when
// reading, the current position when writing. The loader refuses the file once anything is
// recorded.
// Every read after a refusal reads nothing and zero-fills its destination, so that no value
// the file did not hold is ever used; a short read also zero-fills what did not arrive.
void kfrefuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As kfrefuse, naming `offset` (the first byte of the offending field) instead of kfpos().
void kfrefuseat(std::int64_t offset, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool kfrefused();
const char* kfrefusal();

// Names what the next reads hold ("numStacks", "instrument block of slot 3"), so that an early
// end names the field it cut. Kept until the next call.
void kffield(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The name kffield gave ("" when none).
const char* kffieldname();

// Where knobs found by the next kfread calls may bind. A found knob binds only when it is the
// first byte of a float field of that object's parameter block (Params()), or, for the song,
// exactly songTempo or songVolume; anywhere else it is counted but binds nothing.
void kfknobowner(Instrument* instrument);
void kfknobowner(Effect* effect);
void kfknobownersong();
void kfknobownernone();
// An object destroyed during the load: the knobs found in it bind nothing.
void kfforget(const void* object);

// Reading: header entries, and how many of them the reads have found so far.
std::int32_t kfheadercount();
std::int32_t kffoundcount();

}  // namespace zek
