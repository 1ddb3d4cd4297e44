// The file-name rules: whether the name word can name one file, the
// extension dot, and the names of the log file, the temporary log file and
// the check file.
#ifndef SPLIX_FRONT_NAMES_H_
#define SPLIX_FRONT_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "console/run_record.h"

namespace splix {

enum class NameVerdict { kAccepted, kTooLong, kUnrecognized };

struct NameCheck {
  NameVerdict verdict = NameVerdict::kAccepted;
  std::string FNAME;  // in use characters only
  int32_t NAMELEN = 0;
  int32_t DOTPOS = 0;
  int32_t DLEN = 0;
  int32_t too_many = 0;  // too long only: the characters beyond the limit
  std::string LOGNAME;   // in use characters only
  std::string TMPNAME;
  std::string SUMNAME;
};

// Applies the rules, in their order, to an upper-cased name word.
NameCheck CheckFileName(std::string_view word);

// Applies the rules to FNAME and completes the names of the run, or writes
// the rejection and comes to exit code 4.
Outcome ApplyNameRules(Run& run);

}  // namespace splix

#endif  // SPLIX_FRONT_NAMES_H_
