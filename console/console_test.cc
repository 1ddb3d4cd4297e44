/*
 * Checks the channel's output, Field and Shown byte for byte, with a device in memory in place of
 * a terminal. Most cases stand in tables that pair an operation or a value with the exact result,
 * and a test walks each table. The channel tests make a new device and channel for each case,
 * since column and closing state carry over between operations. No channel here joins a Gathering,
 * so its bytes are on the device as soon as an operation returns. Failed writes end up in the
 * global `failure`, which a test has to clear before it counts calls.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace splix {
namespace {

using namespace std::string_literals;

// Keeps what a channel writes; from write number `fail_from` on (counted from
// 1, 0 for never) every write fails with `fail_status` and keeps nothing.
class MemoryDevice : public Device {
 public:
  int32_t Write(const char* data, size_t size) override {
    // Counted before the check, so failing writes count too and fail_from = 2 lets exactly one
    // write through.
    ++writes;
    if (fail_from > 0 && writes >= fail_from) return fail_status;
    bytes.append(data, size);
    return 0;
  }

  std::string bytes;
  int writes = 0;
  int fail_from = 0;
  int32_t fail_status = 0;
};

// The failure handler records instead of ending the process.
struct Failure {
  int calls = 0;
  int32_t status = 0;
  std::string where;
};
// Global because WriteFailure is a plain function pointer, which can't carry a test's own object.
Failure failure;

// Returns, although the handler type is described as not returning. That works here because
// WriteOut calls it last, after it has emptied the pending bytes and reset its signal fields.
void RecordFailure(int32_t status, const char* where) {
  ++failure.calls;
  failure.status = status;
  failure.where = where;
}

std::string Blanks(int n) {
  return std::string(n, ' ');
}
std::string Xs(int n) {
  return std::string(n, 'X');
}

// One operation on a channel and the bytes it must hand to the device before
// it returns.
struct Step {
  // A std::function and not a function pointer, because Rec and AsIs build lambdas that hold their
  // text.
  std::function<void(TextChannel&)> op;
  std::string bytes;
};

struct ChannelCase {
  const char* name;
  std::vector<Step> steps;
};

Step Rec(std::string text, std::string bytes) {
  // Captures the text by value: the step runs long after this call has returned and its parameter
  // is gone.
  return {[text](TextChannel& ch) { ch.Record(text); }, std::move(bytes)};
}

// A record of the program's own bytes.
Step AsIs(std::string text, std::string bytes) {
  return {[text](TextChannel& ch) { ch.RecordAsIs(text); }, std::move(bytes)};
}

// The two lengths lie on either side of the column-80 limit in the "Cutting file" cases. They must
// stay above kChannelCases, since objects in one source file are initialized in the order they are
// written.
const std::string kName38 = Xs(38);
const std::string kName39 = Xs(39);

// Each step lists only the bytes it adds itself, not those of the steps before it. The digits 2 to
// 9 give one CR and one line feed more than the digit: '5' gives six.
const ChannelCase kChannelCases[] = {
    // Line control.
    {"blank", {Rec(" TEXT", "\r\nTEXT")}},
    {"0: an empty line first", {Rec("0TEXT", "\r\n\nTEXT")}},
    {"1: form feed", {Rec("1TEXT", "\r\n\fTEXT")}},
    {"+: back to the first column", {Rec("+TEXT", "\rTEXT")}},
    {"2: three line feeds", {Rec("2TEXT", "\r\n\n\nTEXT")}},
    {"5: six line feeds", {Rec("5TEXT", "\r" + std::string(6, '\n') + "TEXT")}},
    {"9: ten line feeds", {Rec("9TEXT", "\r" + std::string(10, '\n') + "TEXT")}},
    {"&: continues the line", {Rec(" Q? ", "\r\nQ? "), AsIs("&\a", "\a")}},
    {"other characters act as a blank",
     {Rec("XTEXT", "\r\nTEXT"), Rec("*A", "\r\nA"), Rec("\aB", "\r\nB")}},
    {"control character alone", {Rec("+", "\r"), Rec(" ", "\r\n")}},
    {"the program's own controls go as they are, a name's do not",
     {AsIs(" \t\a", "\r\n\t\a"), Rec(" \t\a", "\r\n??")}},
    {"empty record ends the line", {Rec("", "\r\n")}},
    {"trailing blanks are written", {Rec(" AB   ", "\r\nAB   ")}},
    {"a record is never broken", {Rec(" " + Xs(200), "\r\n" + Xs(200))}},

    // Message lines.
    {"text items without separators",
     {{[](TextChannel& ch) {
         ch.Message({"Name: ", "BIG.ZIP  "});
       },
       "\r\nName: BIG.ZIP  "}}},
    {"integer in 12 columns",
     {{[](TextChannel& ch) {
         // The number takes 12 columns whatever its size: five digits here, so seven blanks come
         // before them.
         ch.Message({"Maximum size of the pieces:", 32768, " bytes"});
       },
       "\r\nMaximum size of the pieces:" + Blanks(7) + "32768 bytes"}}},
    {"negative integer",
     {{[](TextChannel& ch) {
         // The smallest 32-bit value is written as a subtraction because 2147483648 alone doesn't
         // fit an int. Its 11 characters leave one blank in the field.
         ch.Message({-5, int32_t{-2147483647 - 1}});
       },
       "\r\n" + Blanks(10) + "-5 -2147483648"}}},
    {"64-bit integer",
     {{[](TextChannel& ch) { ch.Message({int64_t{5000000000}}); }, "\r\n  5000000000"}}},
    {"message with no items", {{[](TextChannel& ch) { ch.Message({}); }, "\r\n"}}},
    {"two empty messages after a text leave one empty line",
     {{[](TextChannel& ch) { ch.Message({"TEXT"}); }, "\r\nTEXT"},
      {[](TextChannel& ch) { ch.Message({}); }, "\r\n"},
      {[](TextChannel& ch) { ch.Message({}); }, "\r\n"}}},
    {"39-character name moves the integer to a new line",
     {{[](TextChannel& ch) {
         // The texts take 14 + 39 + 16 = 69 columns, so the number would start in column 70. 70 +
         // 12 = 82 is above 81, and the whole field moves, its leading blanks included.
         ch.Message({"Cutting file: ", kName39, "  Size in bytes:", 250000});
       },
       "\r\nCutting file: " + kName39 + "  Size in bytes:\r\n      250000"}}},
    {"38-character name fits in exactly 80 columns",
     {{[](TextChannel& ch) {
         // One character less: the number starts in column 69, and 69 + 12 = 81 is still allowed,
         // as the field's last character stands in column 80.
         ch.Message({"Cutting file: ", kName38, "  Size in bytes:", 250000});
       },
       "\r\nCutting file: " + kName38 + "  Size in bytes:      250000"}}},
    {"text item ending in column 80 stays",
     {{[](TextChannel& ch) {
         // After 79 characters the next column is 80, and 80 + 1 = 81 doesn't exceed the limit.
         ch.Message({Xs(79), "A"});
       },
       "\r\n" + Xs(79) + "A"}}},
    {"text item ending in column 81 moves",
     {{[](TextChannel& ch) {
         // 80 + 2 = 82 exceeds the limit, so both letters move together; an item is not split.
         ch.Message({Xs(79), "AB"});
       },
       "\r\n" + Xs(79) + "\r\nAB"}}},
    {"empty item at column 81 stays",
     {{[](TextChannel& ch) {
         // The column is 81 after the first item. The empty one adds nothing and stays at 81, but
         // "B" would make 82 and breaks the line.
         ch.Message({Xs(80), "", "B"});
       },
       "\r\n" + Xs(80) + "\r\nB"}}},
    {"item longer than 80 whole, next on a new line",
     {{[](TextChannel& ch) {
         // The first item is exempt from the check, as it already starts on a new line; otherwise
         // an empty line would come before it.
         ch.Message({Xs(100), "AB"});
       },
       "\r\n" + Xs(100) + "\r\nAB"}}},
    {"long item after a short one moves and stays whole",
     {{[](TextChannel& ch) {
         ch.Message({"A", Xs(90)});
       },
       "\r\nA\r\n" + Xs(90)}}},
    {"several breaks in one message",
     {{[](TextChannel& ch) {
         // 50 + 30 fills the line exactly. The next 50 would start in column 81 and moves; 51 + 40
         // = 91 moves the 40; the number then fits, as 41 + 12 = 53.
         ch.Message({Xs(50), Xs(30), Xs(50), Xs(40), 7});
       },
       "\r\n" + Xs(80) + "\r\n" + Xs(50) + "\r\n" + Xs(40) + Blanks(11) + "7"}}},
    {"& record after a message continues its line",
     {{[](TextChannel& ch) { ch.Message({"Delete? "}); }, "\r\nDelete? "}, AsIs("&\a", "\a")}},
    {"message after a + record starts a new line",
     {Rec("+BIG.001", "\rBIG.001"), {[](TextChannel& ch) { ch.Message({"DONE"}); }, "\r\nDONE"}}},

    // The status line.
    {"CLEANPL", {{[](TextChannel& ch) { ch.CLEANPL(); }, "\r" + Blanks(79) + "\r"}}},
    {"progress over a blanked line",
     {Rec("+BIG.001", "\rBIG.001"),
      {[](TextChannel& ch) { ch.CLEANPL(); }, "\r" + Blanks(79) + "\r"},
      Rec("+B.2", "\rB.2")}},

    // Closing.
    {"close without a write adds nothing", {{[](TextChannel& ch) { ch.Close(); }, ""}}},
    {"close after a write ends the line",
     {Rec(" A", "\r\nA"), {[](TextChannel& ch) { ch.Close(); }, "\r\n"}}},
    {"close after a message ends the line",
     {{[](TextChannel& ch) { ch.Message({"A"}); }, "\r\nA"},
      {[](TextChannel& ch) { ch.Close(); }, "\r\n"}}},
    {"second close adds nothing",
     {Rec(" A", "\r\nA"),
      {[](TextChannel& ch) { ch.Close(); }, "\r\n"},
      {[](TextChannel& ch) { ch.Close(); }, ""}}},
};

TEST(TextChannel, EachOperationHandsItsBytesToTheDevice) {
  for (const ChannelCase& c : kChannelCases) {
    SCOPED_TRACE(c.name);
    failure = {};
    MemoryDevice device;
    TextChannel channel(&device, "test channel", RecordFailure);
    // Marks where the current step's bytes begin. It is set from the real size after each step, so
    // one mismatch doesn't make the later steps fail as well.
    size_t done = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      c.steps[i].op(channel);
      EXPECT_EQ(device.bytes.substr(done), c.steps[i].bytes);
      done = device.bytes.size();
    }
    EXPECT_EQ(failure.calls, 0);
  }
}

// Whatever a record or a message item holds, a name typed or read from a
// file, reaches the device with every control character as one "?"; other
// characters, UTF-8 ones beyond ASCII too, stay as they are.
TEST(TextChannel, ControlCharactersOfNamesReachTheDeviceAsQuestionMarks) {
  // Some texts are split in two because a hex escape takes in all the hex digits that follow:
  // "\x9b2" would be read as a single, too large escape.
  const struct {
    const char* what;
    std::string name;
    std::string shown;
  } cases[] = {
      {"ESC", "a\x1b[2Jb", "a?[2Jb"},
      {"C0 controls and DEL", "\x01\t\n\r\x7f.", "?????."},
      {"CSI in UTF-8",
       "a\xc2\x9b"
       "2Jb",
       "a?2Jb"},
      {"lone CSI",
       "a\x9b"
       "2Jb",
       "a?2Jb"},
      {"the first and the last C1 control, lone and in UTF-8", "\x80\x9f\xc2\x80\xc2\x9f", "????"},
      {"UTF-8 beyond the C1 controls",
       "gr\xc3\xbc\xc3\x9f"
       "e\xc2\xa0\xe2\x82\xac",
       "gr\xc3\xbc\xc3\x9f"
       "e\xc2\xa0\xe2\x82\xac"},
      {"a lead byte without the rest",
       "\xc2"
       "A\xc3",
       "\xc2"
       "A\xc3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDevice device;
    TextChannel channel(&device, "test channel", RecordFailure);
    channel.Message({"Name: ", c.name});
    EXPECT_EQ(device.bytes, "\r\nName: " + c.shown);
    // The leading "+" is the line control and becomes a real CR, while a CR inside the name
    // becomes "?". This covers Record, which converts its text by a different route from Message.
    channel.Record("+" + c.name + " bytes");
    EXPECT_EQ(device.bytes, "\r\nName: " + c.shown + "\r" + c.shown + " bytes");
  }
  // A message is broken by the columns the name takes as shown.
  MemoryDevice device;
  TextChannel channel(&device, "test channel", RecordFailure);
  // The two bytes C2 9B show as one "?", which leaves the next column at 80, so "Y" still fits.
  // Counted as two, they would leave it at 81 and "Y" would move to a new line.
  channel.Message({Xs(78), "\xc2\x9b", "Y"});
  EXPECT_EQ(device.bytes, "\r\n" + Xs(78) + "?Y");
}

struct FailureCase {
  const char* name;
  void (*op)(TextChannel&);
};

// Each operation hands over at least a line control, even with no text, so each has a write that
// can fail.
const FailureCase kFailureCases[] = {
    {"record", [](TextChannel& ch) { ch.Record(" TEXT"); }},
    {"empty record", [](TextChannel& ch) { ch.Record(""); }},
    {"message",
     [](TextChannel& ch) {
       ch.Message({"TEXT", 12});
     }},
    {"empty message", [](TextChannel& ch) { ch.Message({}); }},
    {"CLEANPL", [](TextChannel& ch) { ch.CLEANPL(); }},
};

TEST(TextChannel, AFailedWriteGoesToTheFailureHandler) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    failure = {};
    MemoryDevice device;
    device.fail_from = 1;
    // Any nonzero status would do; the test is that the handler receives it unchanged, together
    // with the channel's own name.
    device.fail_status = 18477;
    TextChannel channel(&device, "the screen", RecordFailure);
    c.op(channel);
    // Exactly one call: an operation gathers its bytes and writes them once, so a failure is
    // reported once.
    EXPECT_EQ(failure.calls, 1);
    EXPECT_EQ(failure.status, 18477);
    EXPECT_EQ(failure.where, "the screen");
  }
}

TEST(TextChannel, AFailedLineEndAtCloseGoesToTheFailureHandler) {
  failure = {};
  MemoryDevice device;
  // The record is write 1 and succeeds; the line end that Close adds is write 2 and fails.
  device.fail_from = 2;
  device.fail_status = 16427;
  TextChannel channel(&device, "standard output", RecordFailure);
  channel.Record(" TEXT");
  EXPECT_EQ(failure.calls, 0);
  channel.Close();
  EXPECT_EQ(failure.calls, 1);
  EXPECT_EQ(failure.status, 16427);
  EXPECT_EQ(failure.where, "standard output");
}

struct FieldCase {
  int64_t value;
  int width;
  std::string text;
};

// The cases sit on both sides of the point where a value stops fitting. The minus sign takes a
// column too: in width 6, -99999 just fits and -100000 gives asterisks, while 999999 still fits.
const FieldCase kFieldCases[] = {
    {0, 12, Blanks(11) + "0"},
    {32768, 12, Blanks(7) + "32768"},
    {-5, 12, Blanks(10) + "-5"},
    {-2147483647 - 1, 12, " -2147483648"},
    {99999999999, 12, " 99999999999"},
    {999999999999, 12, "999999999999"},
    {1000000000000, 12, std::string(12, '*')},
    {-99999999999, 12, "-99999999999"},
    {-100000000000, 12, std::string(12, '*')},
    {999999, 6, "999999"},
    {1000000, 6, "******"},
    {-99999, 6, "-99999"},
    {-100000, 6, "******"},
    {5, 1, "5"},
    {10, 1, "*"},
    {std::numeric_limits<int64_t>::min(), 20, "-9223372036854775808"},
};

TEST(TextChannelField, RightAlignsOrFillsWithAsterisks) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.width));
    EXPECT_EQ(Field(c.value, c.width), c.text);
  }
}

struct ShownCase {
  const char* name;
  std::string name_in;
  std::string shown;
};

// A byte that starts no valid sequence is judged alone. In E0 82 9B the second byte would have to
// be A0 or above, so E0 stays and the other two become "?". In E2 C2 9B the E2 stays alone, and C2
// 9B is then one control character. The `s` suffix keeps the zero byte, at which a plain literal
// would end.
const ShownCase kShownCases[] = {
    {"plain name", "BIG.001", "BIG.001"},
    {"escape sequence", "BIG\x1b[2J.ZIP", "BIG?[2J.ZIP"},
    {"zero byte, tab, CR and code 31", "A\0B\tC\rD\x1f"s, "A?B?C?D?"},
    {"code 127", "A\x7f", "A?"},
    {"blank and bytes above 127 stay", " A\xc8\xff", " A\xc8\xff"},
    {"lone C1 bytes", "A\x80\x85\x9bK\x9f", "A???K?"},
    {"C1 in UTF-8, each one mark", "A\xc2\x80\xc2\x9bK\xc2\x9f", "A??K?"},
    {"other UTF-8 stays", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
     "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"continuation byte of a cut sequence", "\xe2\x82", "\xe2?"},
    {"C1 after a lead byte that misses a continuation", "\xe2\xc2\x9b", "\xe2?"},
    {"overlong forms are no sequence", "\xc1\x9b\xe0\x82\x9b", "\xc1?\xe0??"},
    {"surrogate is no sequence", "\xed\xa0\x80", "\xed\xa0?"},
    {"lone C2 at the end", "A\xc2", "A\xc2"},
    {"empty", "", ""},
};

TEST(TextChannelShown, ReplacesControlCharacters) {
  for (const ShownCase& c : kShownCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(c.name_in), c.shown);
  }
}

}  // namespace
}  // namespace splix
