// The command line as any bytes: parsing never fails badly, and what it
// accepts leads to sane names and blocking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cut/blocking.h"
#include "front/command_line.h"
#include "front/names.h"
#include "front/text.h"

namespace {

void Check(bool ok) {
  // The trap ends the process at the failed check, so the fuzzer records the input as a crash, and
  // unlike assert it stays active under NDEBUG.
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  // Pads short input with blanks and cuts long input, so the parser gets exactly kTailLength
  // characters.
  line.resize(splix::kTailLength, ' ');
  splix::UPCASE(&line);
  const splix::CommandLine c = splix::ParseCommandLine(line);
  if (!c.ok) return 0;
  Check(c.name_begin >= 1 && c.name_begin <= c.name_end &&
        c.name_end <= static_cast<int32_t>(splix::kTailLength));
  if (c.CUTMODE) {
    Check(c.MAXSIZE >= 1024 && c.MAXSIZE <= splix::kLargestSize && c.MAXSIZE % 1024 == 0);
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    splix::Blocking(c.MAXSIZE, &NBLK, &BLKSIZE);
    Check(NBLK >= 1 && NBLK <= (1 << 25) && BLKSIZE >= 1024 && BLKSIZE <= 32768);
  }
  // Both positions count from 1 and are inclusive: 5 to 11 becomes substr(4, 7).
  const splix::NameCheck n = splix::CheckFileName(splix::Unquoted(
      std::string_view(line).substr(c.name_begin - 1, c.name_end - c.name_begin + 1)));
  if (n.verdict == splix::NameVerdict::kAccepted) {
    // For BIG.000 the dot is at 4 and the length is 7.
    Check(n.DLEN == n.DOTPOS + 3 && n.DLEN <= splix::kMaxName);
    Check(static_cast<int32_t>(n.LOGNAME.size()) == n.DLEN && n.LOGNAME.ends_with("000"));
    Check(n.LOGNAME.substr(0, n.DOTPOS) == n.TMPNAME.substr(0, n.DOTPOS));
  }
  return 0;
}
