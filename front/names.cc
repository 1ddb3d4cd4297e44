#include "front/names.h"

#include <algorithm>

namespace splix {
namespace {

// `/` separates folders as `\` does.
bool Separator(char ch) {
  return ch == '\\' || ch == '/';
}

std::string Padded(std::string name) {
  if (name.size() < static_cast<size_t>(kMaxName)) name.resize(kMaxName, ' ');
  return name;
}

}  // namespace

NameCheck CheckFileName(std::string_view word) {
  NameCheck c;
  c.FNAME = std::string(word);
  c.NAMELEN = static_cast<int32_t>(word.size());
  if (word.find_first_of("*?,") != std::string_view::npos) {
    c.verdict = NameVerdict::kUnrecognized;
    return c;
  }
  const char last = word.empty() ? '\\' : word.back();
  if (Separator(last) || last == ':') {
    c.verdict = NameVerdict::kUnrecognized;
    return c;
  }
  c.DOTPOS = 0;
  for (int32_t i = c.NAMELEN; i >= 1; --i) {
    const char ch = word[i - 1];
    if (ch == '.') {
      c.DOTPOS = i;
      break;
    }
    if (Separator(ch) || ch == ':') break;
  }
  if (c.DOTPOS == 0) {
    c.DOTPOS = c.NAMELEN + 1;
    if (c.DOTPOS + 3 > kMaxName) {
      c.verdict = NameVerdict::kTooLong;
      return c;
    }
    c.FNAME += '.';
    c.NAMELEN = c.DOTPOS;
  } else {
    const char before = c.DOTPOS > 1 ? word[c.DOTPOS - 2] : '\0';
    if (c.DOTPOS + 3 > kMaxName) {
      c.verdict = NameVerdict::kTooLong;
    } else if (c.DOTPOS == 1 || Separator(before) || before == ':' || c.NAMELEN > c.DOTPOS + 3) {
      c.verdict = NameVerdict::kUnrecognized;
    }
    if (c.verdict != NameVerdict::kAccepted) return c;
  }
  c.DLEN = c.DOTPOS + 3;
  c.LOGNAME = c.FNAME.substr(0, c.DOTPOS) + "000";
  c.TMPNAME = c.FNAME.substr(0, c.DOTPOS) + "$$$";
  c.SUMNAME = c.FNAME.substr(0, c.DOTPOS) + "SUM";
  return c;
}

Outcome ApplyNameRules(Run& run) {
  const std::string word = run.Fname();
  const NameCheck c = CheckFileName(word);
  const int32_t n = static_cast<int32_t>(word.size());
  switch (c.verdict) {
    case NameVerdict::kTooLong:
      run.out.Message({kPrefix, "Name too long: ", word.substr(std::max(1, n - 52) - 1)});
      run.out.Message({kIndent, "Rename or move the file:", c.DOTPOS - 48, " too many."});
      return kExitFailed;
    case NameVerdict::kUnrecognized:
      run.out.Message({kPrefix, "Unrecognized file name: ", word.substr(std::max(1, n - 43) - 1)});
      run.out.Message({kIndent, "Check name or rename the file."});
      return kExitFailed;
    case NameVerdict::kAccepted:
      break;
  }
  run.FNAME = Padded(c.FNAME);
  run.NAMELEN = c.NAMELEN;
  run.DOTPOS = c.DOTPOS;
  run.DLEN = c.DLEN;
  run.LOGNAME = Padded(c.LOGNAME);
  run.TMPNAME = Padded(c.TMPNAME);
  run.SUMNAME = Padded(c.SUMNAME);
  return std::nullopt;
}

}  // namespace splix
