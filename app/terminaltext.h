// Text from song files and paths made safe to show on a terminal.
//
// The shown form is the bytes themselves, except:
//   - control characters (C0 0x00-0x1F, DEL 0x7F, and C1 both as raw bytes 0x80-0x9F and as
//     the UTF-8 encodings of U+0080..U+009F) and every byte that is not part of valid UTF-8
//     become \xNN, one per byte, lower-case hex: ESC is \x1b, a newline \x0a, and U+0085 is
//     \xc2\x85;
//   - a backslash becomes \\, so that a name that really holds the four characters \x1b
//     reads \\x1b and every backslash on the line starts an escape.
// The form is that of the shell's $'...' quoting: pasted there it gives back the exact bytes.
// Valid UTF-8 (accents, CJK, emoji) is shown as it is.
//
// Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zek {

std::string TerminalText(std::string_view bytes);

}  // namespace zek
