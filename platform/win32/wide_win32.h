// The one conversion between the program's bytes and the UTF-16 of the
// Windows calls: names, the command line and folder entries are UTF-8.
#ifndef SPLIX_PLATFORM_WIN32_WIDE_WIN32_H_
#define SPLIX_PLATFORM_WIN32_WIDE_WIN32_H_

#include <string>
#include <string_view>

namespace splix {

// `bytes` as UTF-16; false when they are not valid UTF-8 (*wide is empty).
bool ToWide(std::string_view bytes, std::wstring* wide);

// `bytes` as UTF-16 to be shown: each sequence that is not valid UTF-8
// becomes U+FFFD.
std::wstring ToWideShown(std::string_view bytes);

// `wide` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToBytes(std::wstring_view wide);

}  // namespace splix

#endif  // SPLIX_PLATFORM_WIN32_WIDE_WIN32_H_
