// Taking a load's memory from its budget (base/loadmemory.h) through the song reader: what
// does not fit refuses the file with a message that names the limit, the byte offset and what
// asked for the memory.
//
// Main thread, during a load.
#pragma once

#include <cstdint>

#include "base/printfformat.h"

namespace zek {

class SongReader;

// Takes `bytes` from the load's budget. False, with the file refused ("byte N: the song needs
// more than 1024 MiB of memory (the limit): <what>"), when they do not fit; N is the start of
// the latest read.
bool kfreserve(SongReader& reader, std::int64_t bytes, const char* format, ...) ZEK_PRINTF_FORMAT(3, 4);
// As kfreserve, naming `offset` (the first byte of the field that asked).
bool kfreserveat(SongReader& reader, std::int64_t offset, std::int64_t bytes, const char* format, ...)
    ZEK_PRINTF_FORMAT(4, 5);
// Refuses the file because the budget cannot hold what <what> needs.
void kfrefusememory(SongReader& reader, std::int64_t offset, const char* format, ...)
    ZEK_PRINTF_FORMAT(3, 4);
// Refuses the file because the system had no memory (std::bad_alloc) for the field being read.
void kfrefuseoutofmemory(SongReader& reader);

}  // namespace zek
