/*
 * Each conversion asks Windows for the length first, then fills a string of that size; empty input
 * returns early, since the calls fail on a zero length.
 */
#include "platform/win32/wide_win32.h"

#include <windows.h>

namespace splix {

bool ToWide(std::string_view bytes, std::wstring* wide) {
  wide->clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  // The flag makes malformed input yield 0, so it is refused while *wide is still empty.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, wide->data(), n) ==
         n;
}

std::wstring ToWideShown(std::string_view bytes) {
  std::wstring wide;
  if (bytes.empty()) return wide;
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return wide;
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

std::string ToBytes(std::wstring_view wide) {
  std::string bytes;
  if (wide.empty()) return bytes;
  const int size = static_cast<int>(wide.size());
  // The explicit length keeps a terminating null out of n: U+00E9, one unit, gives 2. CP_UTF8
  // requires the last two arguments to be null.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return bytes;
  bytes.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace splix
