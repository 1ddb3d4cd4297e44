// The library is linked where the host has it (Debian's libxxhash, whose
// dispatching update picks AVX2 or AVX-512 at run time on x86-64); elsewhere
// its header is compiled in, with the instructions the compiler may assume.
#include "files/check_value.h"

#include <new>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#ifdef SPLIX_XXHASH_DISPATCH
#include <xxh_x86dispatch.h>
#endif

namespace splix {

struct CheckValue::State {
  State() : xxh(XXH3_createState()) {
    // XXH3_createState gives null when it has no memory; throwing here means that the other
    // methods need not test for it.
    if (xxh == nullptr) throw std::bad_alloc();
  }
  XXH3_state_t* xxh;
};

namespace {

void Update(XXH3_state_t* state, const char* bytes, size_t n) {
#ifdef SPLIX_XXHASH_DISPATCH
  XXH3_128bits_update_dispatch(state, bytes, n);
#else
  XXH3_128bits_update(state, bytes, n);
#endif
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

CheckValue::CheckValue() : state_(new State) {
  Reset();
}

CheckValue::CheckValue(const CheckValue& other) : state_(new State) {
  // Copies the whole hashing state into one of its own, so both values can go on separately.
  XXH3_copyState(state_->xxh, other.state_->xxh);
}

CheckValue& CheckValue::operator=(const CheckValue& other) {
  if (this != &other) XXH3_copyState(state_->xxh, other.state_->xxh);
  return *this;
}

CheckValue::~CheckValue() {
  // The library's state goes first, as its pointer is lost with state_.
  XXH3_freeState(state_->xxh);
  delete state_;
}

void CheckValue::Reset() {
  XXH3_128bits_reset(state_->xxh);
}

void CheckValue::Add(const char* bytes, size_t n) {
  // With `n` at 0 `bytes` is not looked at, so it may be null.
  if (n > 0) Update(state_->xxh, bytes, n);
}

std::string CheckValue::Hex() const {
  XXH128_canonical_t canonical;
  // The canonical form has the same byte order on every host. Taking the digest leaves the state
  // as it is, so more bytes can follow.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : canonical.digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

const char* CheckValue::Instructions() {
#ifdef SPLIX_XXHASH_DISPATCH
  return "chosen at run time (AVX-512, AVX2 or SSE2)";
#elif defined(__AVX2__)
  return "AVX2";
#else
  return "SSE2";
#endif
}

std::optional<CheckLine> ParseCheckLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The shortest line has 32 digits, two separators and one character of a name.
  if (line.size() < 35) return std::nullopt;
  for (size_t i = 0; i < 32; ++i) {
    if (!IsHex(line[i])) return std::nullopt;
  }
  if (line[32] != ' ' || (line[33] != ' ' && line[33] != '*')) return std::nullopt;
  // The name is all that follows the separators, blanks included.
  CheckLine parsed{std::string(line.substr(0, 32)), std::string(line.substr(34))};
  for (char& c : parsed.hex) {
    // Lower case as Hex gives it, so the two can be compared as strings.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return parsed;
}

}  // namespace splix
