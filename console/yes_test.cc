#include "console/yes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "names/named_files.h"
#include "testing/run_test_util.h"

namespace splix {
namespace {

using namespace std::string_literals;
using run_test::ScriptedTerminal;
using run_test::TestRun;

const std::string kPrompt = "\r\nQ? [Y/N] ";
const std::string kCleared = "\r" + std::string(79, ' ') + "\r";

// Every key before the answer beeps; a key with a code byte beeps once, on
// the standard output. When no key comes, the question stays on the screen,
// the standard output says why and the run is to stop with exit code 1.
TEST(YesTest, AnswersBeepsAndTheStopWhenNoKeyComes) {
  const struct {
    const char* label;
    std::string keys;
    int32_t end;  // what every read after the keys gives
    Outcome outcome;
    bool answer;  // when an answer was read
    std::string screen;
    std::string out;
    size_t keys_read;
  } cases[] = {
      {"y", "y", -1, std::nullopt, true, kPrompt + kCleared, "", 1},
      {"Y", "Y", -1, std::nullopt, true, kPrompt + kCleared, "", 1},
      {"n", "n", -1, std::nullopt, false, kPrompt + kCleared, "", 1},
      {"N, then more", "Ny", -1, std::nullopt, false, kPrompt + kCleared, "", 1},
      {"others first", "x\r Y", -1, std::nullopt, true, kPrompt + "\a\a\a" + kCleared, "", 4},
      {"a key with a code", "\0Yn"s, -1, std::nullopt, false, kPrompt + kCleared, "\a", 3},
      {"the end", "", -1, kExitNoKey, false, kPrompt, "\r\n*** YES: end during read", 0},
      {"a failed read", "", 18477, kExitNoKey, false, kPrompt, "\r\n*** YES: error during read", 0},
      {"the end after a beep", "q", -1, kExitNoKey, false, kPrompt + "\a",
       "\r\n*** YES: end during read", 1},
      {"the end in a key's code", "\0"s, -1, kExitNoKey, false, kPrompt,
       "\r\n*** YES: end during read", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<Files> files = NewHostFiles();
    ScriptedTerminal terminal(c.keys, c.end);
    TestRun t(files.get(), &terminal);
    bool answer = !c.answer;
    EXPECT_EQ(YES(t.run.console, " Q? [Y/N] ", &answer), c.outcome);
    if (!c.outcome) {
      EXPECT_EQ(answer, c.answer);
    }
    EXPECT_EQ(terminal.screen_device.bytes, c.screen);
    EXPECT_EQ(t.out.bytes, c.out);
    EXPECT_EQ(terminal.keys_read(), c.keys_read);
  }
}

}  // namespace
}  // namespace splix
