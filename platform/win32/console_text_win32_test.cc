// What reaches a console: the UTF-16 of the program's UTF-8, whole
// characters only, whatever the writes cut.
#include "platform/win32/console_text_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "files/status.h"

namespace splix {
namespace {

// What the console was given, at most `g_most` characters a call; the
// calls fail once `g_fail` is set.
std::wstring g_shown;
DWORD g_most = 1u << 20;
bool g_fail = false;

BOOL Record(HANDLE, const wchar_t* text, DWORD n, DWORD* written) {
  // A failing call leaves both *written and g_shown alone.
  if (g_fail) return FALSE;
  *written = std::min(n, g_most);
  g_shown.append(text, *written);
  return TRUE;
}

// ConsoleText keeps a reference to its calls, so this table has to outlive every fixture.
const ConsoleCalls kRecorded{Record};

class ConsoleTextWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shown.clear();
    g_most = 1u << 20;
    g_fail = false;
  }
  int32_t Write(std::string_view bytes) {
    return text_.Write(INVALID_HANDLE_VALUE, bytes.data(), bytes.size());
  }
  // Each test gets a new fixture, so no held bytes pass from one test to another.
  ConsoleText text_{kRecorded};
};

TEST_F(ConsoleTextWin32Test, ANameBeyondAsciiReachesTheConsoleAsTyped) {
  // The literal is split because the e would otherwise be read as one more hex digit of \x9F.
  EXPECT_EQ(Write("Delete gr\xC3\xBC\xC3\x9F"
                  "e.zip? [Y/N] "),
            kOk);
  EXPECT_EQ(g_shown, L"Delete gr\u00FC\u00DFe.zip? [Y/N] ");
  g_shown.clear();
  EXPECT_EQ(Write("\xF0\x9F\x93\x81 \xE2\x82\xAC\r\n\a"), kOk);
  EXPECT_EQ(g_shown, L"\U0001F4C1 \u20AC\r\n\a");
}

TEST_F(ConsoleTextWin32Test, ACharacterCutBetweenWritesWaitsForItsRest) {
  EXPECT_EQ(Write("gr\xC3"), kOk);
  EXPECT_EQ(g_shown, L"gr");
  // BC completes the held C3, while E2 82 lacks its third byte and waits in turn.
  EXPECT_EQ(Write("\xBC\xE2\x82"), kOk);
  EXPECT_EQ(g_shown, L"gr\u00FC");
  EXPECT_EQ(Write("\xAC!"), kOk);
  EXPECT_EQ(g_shown, L"gr\u00FC\u20AC!");
}

TEST_F(ConsoleTextWin32Test, BytesThatAreNoUtf8ShowAsReplacementCharacters) {
  EXPECT_EQ(Write("a\xFF"
                  "b\xC3(\r\n"),
            kOk);
  // The parenthesis after C3 is no continuation byte: C3 alone is replaced and the parenthesis
  // survives.
  EXPECT_EQ(g_shown, L"a\uFFFDb\uFFFD(\r\n");
}

TEST_F(ConsoleTextWin32Test, EveryCharacterGoesOutAndAFailureIsAStatus) {
  // The text is 20 UTF-16 units, so at three a call it takes seven calls, the last one with two.
  g_most = 3;
  EXPECT_EQ(Write("Created: GR\xC3\x9C\xC3\x9F"
                  "E.001\r\n"),
            kOk);
  EXPECT_EQ(g_shown, L"Created: GR\u00DC\u00DFE.001\r\n");
  g_fail = true;
  EXPECT_EQ(Write("x"), kWriteFailed);
}

}  // namespace
}  // namespace splix
