// Name rules and the DOS-name mapping on any bytes: the first byte splits the
// input into a name and a typed spelling.
#include <cstddef>
#include <cstdint>
#include <string>

#include "front/names.h"
#include "names/dos_names.h"

namespace {

// Traps rather than asserts, so a broken rule stops the run in builds with NDEBUG too.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // One more than the length, so the cut may fall at either end: 3 bytes give 0 to 3, and none
  // give 0, not a division by zero.
  const size_t cut = data[0] % (input.size() + 1);
  const std::string name = input.substr(0, cut);
  const std::string typed = input.substr(cut);

  const splix::NameCheck n = splix::CheckFileName(name);
  if (n.verdict == splix::NameVerdict::kAccepted) {
    Check(n.FNAME.substr(0, name.size()) == name);
    // DOTPOS counts from 1, hence the index one below it.
    Check(n.FNAME[n.DOTPOS - 1] == '.' && n.DLEN <= splix::kMaxName);
    Check(n.NAMELEN <= splix::kMaxName);
  }

  const std::string spelled = splix::SpellAfter(typed, name);
  Check(spelled.size() == name.size() && splix::SameFolded(spelled, name));

  const splix::DosPath path = splix::SplitDosName(splix::ExtractName(name));
  // Only the last part may be empty; i + 1 also avoids the wrap of size() - 1 at zero parts.
  for (size_t i = 0; i + 1 < path.parts.size(); ++i) Check(!path.parts[i].empty());
  for (const std::string& part : path.parts) {
    Check(part.find('\\') == std::string::npos && part.find('/') == std::string::npos);
  }
  Check(splix::NameKey(name) == splix::NameKey(splix::Folded(name)));
  return 0;
}
