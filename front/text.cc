#include "front/text.h"

namespace splix {
namespace {

bool IsWordChar(char c) {
  return static_cast<unsigned char>(c) > 32;
}

// Reads the word that begins at `at` (from 0) up to the first blank outside
// double quotes, as Windows programs read their arguments: a quote begins or
// ends a quoted run and is taken away; inside one, two quotes give one;
// backslashes before a quote are halved, and an odd one left makes the quote
// a plain character; other backslashes stay. Returns where the word ends;
// appends its text to `text` unless that is null.
size_t ScanWord(std::string_view line, size_t at, std::string* text) {
  bool quoted = false;
  while (at < line.size() && (quoted || IsWordChar(line[at]))) {
    size_t slashes = 0;
    while (at + slashes < line.size() && line[at + slashes] == '\\') ++slashes;
    if (slashes > 0) {
      const bool quote_after = at + slashes < line.size() && line[at + slashes] == '"';
      if (text != nullptr) text->append(quote_after ? slashes / 2 : slashes, '\\');
      at += slashes;
      if (quote_after && slashes % 2 == 1) {
        if (text != nullptr) *text += '"';
        ++at;
      }
      continue;
    }
    if (line[at] == '"') {
      if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
        if (text != nullptr) *text += '"';
        ++at;
      } else {
        quoted = !quoted;
      }
    } else if (text != nullptr) {
      *text += line[at];
    }
    ++at;
  }
  return at;
}

}  // namespace

bool NXTWRD(std::string_view LINE, int32_t ISTART, int32_t* IBEG, int32_t* IEND) {
  const int32_t length = static_cast<int32_t>(LINE.size());
  if (ISTART > length) return false;
  bool found = false;
  for (int32_t at = ISTART; at <= length; ++at) {
    *IBEG = at;
    if (IsWordChar(LINE[at - 1])) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  *IEND = static_cast<int32_t>(ScanWord(LINE, *IBEG - 1, nullptr));
  return true;
}

std::string Unquoted(std::string_view WORD) {
  std::string text;
  ScanWord(WORD, 0, &text);
  return text;
}

void UPCASE(std::string* TEXT) {
  for (char& c : *TEXT) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

int32_t BADINT() {
  return -2147483647;
}

int32_t RDINT(std::string_view TEXT) {
  const int32_t length = static_cast<int32_t>(TEXT.size());
  if (length < 1) return BADINT();
  int32_t value = 0;
  bool negative = false;
  int32_t first = 1;
  if (TEXT[0] == '-') {
    negative = true;
    first = 2;
    if (length < 2) return BADINT();
  }
  if (TEXT[0] == '+') {
    first = 2;
    if (length < 2) return BADINT();
  }
  for (int32_t at = first; at <= length; ++at) {
    char c = TEXT[at - 1];
    if (c < '0' || c > '9') return BADINT();
    if (value >= 214748364) return BADINT();
    value = 10 * value + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace splix
