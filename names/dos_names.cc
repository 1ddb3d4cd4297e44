/*
 * Takes names apart, folds them and respells them byte by byte, without touching the disk.
 * Comparison, hash and key all go through FoldCase, so names that SameFolded calls equal also have
 * equal hashes. NameKey chains ExtractName, SplitDosName and Folded.
 */
#include "names/dos_names.h"

namespace splix {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

}  // namespace

// The result points into the caller's bytes and is valid only as long as they are.
std::string_view ExtractName(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  text.remove_prefix(begin);
  // A non-blank character is known to exist here, so the search succeeds; adding 1 turns its index
  // into a length.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

DosPath SplitDosName(std::string_view name) {
  DosPath path;
  path.drive = name.find(':') != std::string_view::npos;
  path.rooted = !name.empty() && IsSeparator(name.front());
  size_t begin = 0;
  while (true) {
    size_t end = begin;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part = name.substr(begin, end - begin);
    // The last component is stored even when empty, so `parts` has at least one element and
    // callers may use front() and back() on it.
    if (end == name.size()) {
      std::string last(part);
      if (last.size() > 1 && last.back() == '.' && last != "..") last.pop_back();
      path.parts.push_back(std::move(last));
      return path;
    }
    // Dropping empty parts removes the one before a leading separator and those between doubled
    // ones: "/TMP//BIG.ZIP" gives TMP and BIG.ZIP.
    if (!part.empty()) path.parts.emplace_back(part);
    begin = end + 1;
  }
}

char FoldCase(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldCase(c);
  return out;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

uint64_t FoldedHash(std::string_view s) {
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (char c : s) {
    // The cast keeps a byte above 0x7F from being sign-extended into the upper bits of the hash.
    hash ^= static_cast<unsigned char>(FoldCase(c));
    hash *= 1099511628211u;
  }
  return hash;
}

std::string NameKey(std::string_view name) {
  const DosPath path = SplitDosName(ExtractName(name));
  std::string key = path.rooted ? "/" : "";
  for (size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) key += '/';
    key += Folded(path.parts[i]);
  }
  return key;
}

size_t ChooseMatch(std::string_view preferred, const std::vector<std::string>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == preferred) return i;
  }
  if (entries.empty()) return std::string_view::npos;
  return entries.size() == 1 ? 0 : kSeveralMatch;
}

std::string SpellAfter(std::string_view typed, std::string_view name) {
  std::string out(name);
  // The case lives across iterations: with "big" and "BIG.A00" it is still kLower at index 4,
  // where `typed` has ended, so the A becomes a.
  enum { kAsGiven, kLower, kUpper } letter_case = kAsGiven;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i < typed.size()) {
      if (IsLower(typed[i])) letter_case = kLower;
      if (IsUpper(typed[i])) letter_case = kUpper;
    }
    char& c = out[i];
    if (letter_case == kLower && IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    if (letter_case == kUpper && IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace splix
