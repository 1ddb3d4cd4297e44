// DOS-style names taken apart for a host whose file system tells letter case
// apart and separates directories with `/`. Pure functions, no disk access.
#ifndef SPLIX_NAMES_DOS_NAMES_H_
#define SPLIX_NAMES_DOS_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace splix {

// The name in a blank-padded text: leading and trailing blanks skipped; the
// blanks inside it stay.
std::string_view ExtractName(std::string_view text);

// A name split into its directory components and its last component.
struct DosPath {
  bool rooted = false;  // began with a separator
  bool drive = false;   // holds a ':', so it names no location on this host
  // Non-empty directory components, then the last component, which is empty
  // when the name is empty or ends with a separator. One trailing dot of the
  // last component is dropped ("BIG." is BIG; "." and ".." stay as they are).
  std::vector<std::string> parts;
};

// Splits `name` at every `\` and `/`.
DosPath SplitDosName(std::string_view name);

// ASCII letters in one case (upper, as DOS keeps them); other bytes unchanged.
char FoldCase(char c);
std::string Folded(std::string_view s);
bool SameFolded(std::string_view a, std::string_view b);

// A 64-bit hash of the folded name: equal for names that differ only in case.
uint64_t FoldedHash(std::string_view s);

// A key that two names share when they name the same file the same way,
// whatever their padding, letter case, separators or trailing dot.
std::string NameKey(std::string_view name);

// Of the `entries` of a directory that match a name without regard to letter
// case, each a different file, the one to use: the entry spelled exactly as
// `preferred` (the spelling the program gives its own new files) when there
// is one, otherwise the only entry. Among several others none is chosen
// silently: kSeveralMatch. npos when there is none.
inline constexpr size_t kSeveralMatch = static_cast<size_t>(-2);
size_t ChooseMatch(std::string_view preferred, const std::vector<std::string>& entries);

// `name` spelled after the letter case of `typed`: each letter of `name` takes
// the case of the letter typed at the same position, or, where the typed
// character is not a letter or `typed` has ended, the case of the last letter
// typed before it. Letters before the first typed letter, and every other
// byte, stay as they are. ("big.zip", "BIG.001") gives "big.001".
std::string SpellAfter(std::string_view typed, std::string_view name);

}  // namespace splix

#endif  // SPLIX_NAMES_DOS_NAMES_H_
