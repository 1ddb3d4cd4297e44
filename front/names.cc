#include "front/names.h"

#include <algorithm>

#include "host/port.h"

namespace splix {
namespace {

// `/` separates folders as `\` does.
bool Separator(char ch) {
  return ch == '\\' || ch == '/';
}

// A blank at either end of a name would be lost on the way to a file, and a
// control character breaks the lines of the log file.
bool Unsafe(std::string_view word) {
  if (word.empty()) return false;
  if (word.front() == ' ' || word.back() == ' ') return true;
  return std::any_of(word.begin(), word.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 32; });
}

}  // namespace

NameCheck CheckFileName(std::string_view word) {
  NameCheck c;
  c.FNAME = std::string(word);
  c.NAMELEN = static_cast<int32_t>(word.size());
  if (word.find_first_of("*?,") != std::string_view::npos || Unsafe(word)) {
    c.verdict = NameVerdict::kUnrecognized;
    return c;
  }
  const char last = word.empty() ? '\\' : word.back();
  if (Separator(last) || last == ':') {
    c.verdict = NameVerdict::kUnrecognized;
    return c;
  }
  c.DOTPOS = 0;
  int32_t part = 0;  // where the last part of the name begins, less 1
  for (int32_t i = c.NAMELEN; i >= 1 && part == 0; --i) {
    const char ch = word[i - 1];
    if (ch == '.' && c.DOTPOS == 0) c.DOTPOS = i;
    if (Separator(ch) || ch == ':') part = i;
  }
  // The longest of the name and the names derived from it, and of their
  // last parts, decides.
  const int32_t given = c.NAMELEN;
  if (c.DOTPOS == 0) c.DOTPOS = c.NAMELEN + 1;
  const int32_t longest = std::max(given, c.DOTPOS + 3);
  c.too_many = std::max(longest - kMaxName, longest - part - kMaxPart);
  // Each folder on the way is held to the same limit as the last part.
  for (int32_t begin = 0, i = 0; i < part; ++i) {
    if (Separator(word[i]) || word[i] == ':') {
      c.too_many = std::max(c.too_many, i - begin - kMaxPart);
      begin = i + 1;
    }
  }
  if (c.too_many > 0) {
    c.verdict = NameVerdict::kTooLong;
    return c;
  }
  const char before = c.DOTPOS > 1 ? word[c.DOTPOS - 2] : '\0';
  if (c.DOTPOS <= given && (c.DOTPOS == 1 || Separator(before) || before == ':')) {
    c.verdict = NameVerdict::kUnrecognized;
    return c;
  }
  if (c.DOTPOS > given) {
    c.FNAME += '.';
    c.NAMELEN = c.DOTPOS;
  }
  c.DLEN = c.DOTPOS + 3;
  c.LOGNAME = c.FNAME.substr(0, c.DOTPOS) + "000";
  c.TMPNAME = c.FNAME.substr(0, c.DOTPOS) + "$$$";
  c.SUMNAME = c.FNAME.substr(0, c.DOTPOS) + "SUM";
  return c;
}

namespace {

// Writes the rejection of `word` under its verdict: exit code 4.
int32_t Reject(Run& run, const std::string& word, const NameCheck& c) {
  const int32_t n = static_cast<int32_t>(word.size());
  if (c.verdict == NameVerdict::kTooLong) {
    run.out.Message({kPrefix, "Name too long: ", FromCharacter(word, std::max(1, n - 52))});
    run.out.Message({kIndent, "Rename or move the file:", c.too_many, " too many."});
  } else {
    run.out.Message(
        {kPrefix, "Unrecognized file name: ", FromCharacter(word, std::max(1, n - 43))});
    run.out.Message({kIndent, "Check name or rename the file."});
  }
  return kExitFailed;
}

}  // namespace

Outcome ApplyNameRules(Run& run) {
  const std::string word = run.Fname();
  const NameCheck c = CheckFileName(word);
  if (c.verdict != NameVerdict::kAccepted) return Reject(run, word, c);
  // The new files go into the folder given: the pieces, the log file and
  // the check file of a cut; the restored file of a restore.
  NameCheck there = c;
  if (!run.FOLDER.empty()) {
    const std::string_view name(c.FNAME.data(), c.NAMELEN);
    const size_t leaf = name.find_last_of("\\/:");
    const std::string moved =
        run.FOLDER + std::string(name.substr(leaf == std::string_view::npos ? 0 : leaf + 1));
    there = CheckFileName(moved);
    if (there.verdict != NameVerdict::kAccepted) return Reject(run, moved, there);
  }
  const NameCheck& made = run.CUTMODE ? there : c;  // the set's names
  const NameCheck& result = run.CUTMODE ? c : there;
  run.FNAME = result.FNAME;
  run.NAMELEN = result.NAMELEN;
  run.DOTPOS = made.DOTPOS;
  run.DLEN = made.DLEN;
  run.LOGNAME = made.LOGNAME;
  run.TMPNAME = there.TMPNAME;
  run.SUMNAME = made.SUMNAME;
  return std::nullopt;
}

}  // namespace splix
