// The one form in which lite_report writes text that came from a run (host names, file names) to a
// terminal, to CSV, JSON and SVG: valid UTF-8 stands as it is, except control characters (U+0000 to
// U+001F, U+007F to U+009F), the noncharacters U+FFFE and U+FFFF, and the characters that show as nothing
// or reorder the text (bidirectional controls U+202A to U+202E, U+2066 to U+2069, U+200E, U+200F, U+061C;
// zero-width and other invisible characters such as U+200B to U+200D, U+2060, U+FEFF, U+00AD; the line
// and paragraph separators U+2028, U+2029), so that two names that differ never look alike; those, every
// byte that is not part of valid UTF-8, and the backslash are escaped. A byte is escaped as "\x" and two
// lower-case hex digits, the backslash as "\\". The form is reversible: reading "\\" as a backslash and
// "\xHH" as the byte HH gives back the original bytes. A terminal is never sent a control character, and no
// byte is lost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lite_report {

std::string printable(std::string_view text);

// Whether `text` is valid UTF-8 without a NUL byte: a name that every back end of the fleet keeps as it is
// (PostgreSQL takes no NUL in text, nor bytes that are not its encoding's).
bool is_storable_text(std::string_view text);

// How many columns a printable text takes: one per character.
std::size_t text_columns(std::string_view printable_text);
// A printable text cut to at most `columns` columns, its last one an ellipsis where something was cut.
std::string shortened(std::string_view printable_text, std::size_t columns);
// A printable text shortened to `columns` columns and filled with blanks to that width.
std::string fitted(std::string_view printable_text, std::size_t columns);

// A printable text for XML and HTML content and for attributes in double quotes: the markup characters as
// entities. The printable form holds no byte that XML refuses, so this is all a page needs.
std::string markup_text(std::string_view printable_text);

}  // namespace lite_report
