// Text that came from a file or a file name, made safe to print on a terminal or
// show in a message box: a picture header or a name can carry terminal control
// sequences (ESC, CSI) or bytes that are not UTF-8 at all.
#pragma once

#include <string>
#include <string_view>

namespace kanvo {

// `text` with every character that could act instead of show replaced by a
// visible escape, and valid UTF-8 (accents, Japanese, ...) left as it is:
// - a C0 control (0x00-0x1F) or DEL (0x7F) becomes \xhh (ESC is \x1b, CR \x0d);
// - a C1 control written as UTF-8 (U+0080-U+009F, CSI U+009B among them) becomes
//   \u00hh (\u009b);
// - every byte that is not part of a well-formed UTF-8 sequence (a stray
//   continuation byte, a cut-off sequence, an overlong form, a surrogate, a code
//   point past U+10FFFF, 0xC0, 0xC1, 0xF5-0xFF) becomes \xhh on its own (a raw
//   0x9B is \x9b).
// Hex digits are lower case, as in the picture loader's quoting of names.  A
// backslash stays a backslash (Windows paths are full of them), so the result is
// for reading, not for parsing back.  Apply it once, where the text leaves the
// program.
std::string PrintableText(std::string_view text);

}  // namespace kanvo
