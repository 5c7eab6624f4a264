#include "report/read/text_form.h"

#include <cstdio>

namespace lite_report {
namespace {

constexpr char ellipsis[] = "\u2026";

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 where the bytes there are not one; the
// code point goes to `code_point`. Overlong forms, surrogates and values beyond U+10FFFF are not valid.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& code_point) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, lowest = 0x80, code_point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, lowest = 0x800, code_point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, lowest = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t index = 1; index < length; ++index) {
    const unsigned char byte = static_cast<unsigned char>(text[at + index]);
    if (!is_continuation(byte)) return 0;
    code_point = (code_point << 6) | (byte & 0x3f);
  }
  const bool surrogate = code_point >= 0xd800 && code_point <= 0xdfff;
  if (code_point < lowest || surrogate || code_point > 0x10ffff) return 0;
  return length;
}

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Characters that a terminal or a page shows as nothing, or that reorder the text around them, so that two
// different names would look alike: the format characters and fillers that Unicode has render invisibly
// (its default-ignorable code points), the bidirectional controls among them, and the line and paragraph
// separators.
constexpr CodePointRange invisible_ranges[] = {
    {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c}, {0x115f, 0x1160}, {0x17b4, 0x17b5},
    {0x180b, 0x180f},   {0x200b, 0x200f},   {0x2028, 0x202e}, {0x2060, 0x206f}, {0x3164, 0x3164},
    {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0}, {0xfff0, 0xfff8}, {0x1bca0, 0x1bca3},
    {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff},
};

bool is_invisible(char32_t code_point) {
  for (const CodePointRange& range : invisible_ranges) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

bool must_escape(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f) || code_point == 0xfffe ||
         code_point == 0xffff || is_invisible(code_point);
}

void append_escaped_bytes(std::string_view bytes, std::string& shown) {
  for (char byte : bytes) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(byte));
    shown += escape;
  }
}

}  // namespace

bool is_storable_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(text, at, code_point);
    if (length == 0 || code_point == 0) return false;
    at += length;
  }
  return true;
}

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(text, at, code_point);
    if (length == 0) {
      append_escaped_bytes(text.substr(at, 1), shown);
      ++at;
      continue;
    }
    if (code_point == '\\') {
      shown += "\\\\";
    } else if (must_escape(code_point)) {
      append_escaped_bytes(text.substr(at, length), shown);
    } else {
      shown += text.substr(at, length);
    }
    at += length;
  }
  return shown;
}

std::size_t text_columns(std::string_view printable_text) {
  std::size_t columns = 0;
  for (char byte : printable_text) columns += !is_continuation(static_cast<unsigned char>(byte));
  return columns;
}

std::string shortened(std::string_view printable_text, std::size_t columns) {
  if (text_columns(printable_text) <= columns) return std::string(printable_text);
  if (columns == 0) return {};
  // Keep the first columns - 1 characters, cut before a character's first byte.
  std::size_t kept = 0;
  std::size_t end = 0;
  while (end < printable_text.size()) {
    if (!is_continuation(static_cast<unsigned char>(printable_text[end])) && kept++ == columns - 1) break;
    ++end;
  }
  return std::string(printable_text.substr(0, end)) + ellipsis;
}

std::string fitted(std::string_view printable_text, std::size_t columns) {
  std::string text = shortened(printable_text, columns);
  return text + std::string(columns - text_columns(text), ' ');
}

std::string markup_text(std::string_view printable_text) {
  std::string escaped;
  for (char c : printable_text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace lite_report
