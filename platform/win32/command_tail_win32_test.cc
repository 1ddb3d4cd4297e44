/*
 * Gives whole command lines to AfterProgramToken and checks that the blanks, tabs and quotes
 * behind the token come back untouched.
 */
#include "platform/win32/command_tail_win32.h"

#include <gtest/gtest.h>

namespace splix {
namespace {

TEST(CommandTailWin32Test, TheTailIsWhatFollowsTheProgramsToken) {
  const struct {
    const wchar_t* line;
    const wchar_t* tail;
  } cases[] = {
      {L"splix /c big.zip 100", L" /c big.zip 100"},
      {L"splix.exe  /R  big.zip", L"  /R  big.zip"},
      {L"\"C:\\Program Files\\splix.exe\" /c a*.zip", L" /c a*.zip"},
      {L"\"C:\\x y\\splix\"/r a", L"/r a"},
      {L"splix\t/c \"my file\"", L"\t/c \"my file\""},
      {L"splix", L""},
      {L"\"unclosed /c a", L""},
      {L"", L""},
  };
  // An unclosed quote takes the rest of the line into the token, which leaves an empty tail.
  for (const auto& c : cases) {
    EXPECT_EQ(AfterProgramToken(c.line), c.tail) << static_cast<const void*>(c.line);
  }
}

}  // namespace
}  // namespace splix
