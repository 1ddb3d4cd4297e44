#include "front/text.h"

namespace splix {
namespace {

bool IsWordChar(char c) {
  return static_cast<unsigned char>(c) > 32;
}

}  // namespace

bool NXTWRD(std::string_view LINE, int32_t ISTART, int32_t* IBEG, int32_t* IEND) {
  const int32_t L = static_cast<int32_t>(LINE.size());
  if (ISTART > L) return false;
  bool found = false;
  for (int32_t I = ISTART; I <= L; ++I) {
    *IBEG = I;
    if (IsWordChar(LINE[I - 1])) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  for (int32_t I = *IBEG; I <= L && IsWordChar(LINE[I - 1]); ++I) *IEND = I;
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
  const int32_t L = static_cast<int32_t>(TEXT.size());
  if (L < 1) return BADINT();
  int32_t N = 0;
  bool negative = false;
  int32_t first = 1;
  if (TEXT[0] == '-') {
    negative = true;
    first = 2;
    if (L < 2) return BADINT();
  }
  if (TEXT[0] == '+') {
    first = 2;
    if (L < 2) return BADINT();
  }
  for (int32_t I = first; I <= L; ++I) {
    char c = TEXT[I - 1];
    if (c < '0' || c > '9') return BADINT();
    if (N >= 214748364) return BADINT();
    N = 10 * N + (c - '0');
  }
  return negative ? -N : N;
}

}  // namespace splix
