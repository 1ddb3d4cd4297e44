#include "front/text.h"

namespace splix {
namespace {

bool IsWordChar(char c) {
  return static_cast<unsigned char>(c) > 32;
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
  for (int32_t at = *IBEG; at <= length && IsWordChar(LINE[at - 1]); ++at) *IEND = at;
  return true;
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
