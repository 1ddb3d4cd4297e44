// Console text channels: first-character line control, message lines with
// their column-80 breaking, the status line and CLEANPL. A channel writes to
// a Device; the standard output and the terminal screen are such devices.
#ifndef SPLIX_CONSOLE_CONSOLE_H_
#define SPLIX_CONSOLE_CONSOLE_H_

#include <atomic>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace splix {

// Where a channel's bytes go. Write returns 0 or a failure status.
class Device {
 public:
  virtual ~Device() = default;
  virtual int32_t Write(const char* data, size_t size) = 0;
  // Whether records to it are worth gathering (a terminal, where every
  // write is a hand-over to the reading side).
  virtual bool Gathers() const { return false; }
  // Whether it shows a record written over the line before it: a terminal,
  // or the console of the host that shows what the device gets.
  virtual bool OnTerminal() const { return true; }
};

// Writes `value` right-aligned in `width` columns, or `width` asterisks when
// it does not fit.
std::string Field(int64_t value, int width);

// A name as it may be shown on the terminal: every control character becomes
// one "?", so a name cannot send escape sequences to the user's terminal.
// Every text a channel writes, but for RecordAsIs, is written so; the line
// controls that the channel adds itself stay. Control characters are the codes 0 to 31 and 127, the
// bytes 128 to 159 that are not part of a well-formed UTF-8 sequence, and
// the UTF-8 forms of U+0080 to U+009F (C2 80 to C2 9F). Any other UTF-8
// character, and any other byte above 159, stays as it is.
std::string Shown(std::string_view name);

// The end of `text` from its byte `first` (counted from 1), moved on to the
// start of a character where that byte is inside one: a shortened name never
// begins with the rest of a UTF-8 character.
std::string_view FromCharacter(std::string_view text, size_t first);

// One item of a message line: a text at its full length, or an integer in a
// field of 12 columns.
struct Item {
  Item(std::string_view text) : text(text) {}    // NOLINT: items are written as plain literals
  Item(const char* text) : text(text) {}         // NOLINT
  Item(const std::string& text) : text(text) {}  // NOLINT
  Item(int64_t value) : text(), number(value), is_number(true) {}  // NOLINT
  Item(int32_t value) : Item(static_cast<int64_t>(value)) {}       // NOLINT

  std::string_view text;
  int64_t number = 0;
  bool is_number = false;
};

// Called when a device write fails; it does not return.
using WriteFailure = void (*)(int32_t status, const char* where);

class TextChannel;

// Records kept back, so that records that follow one another with no other
// call between them reach their device in one write, with the same bytes.
// The program calls Write before anything else it does: a file operation, a
// key read, a stop, a signal's clean-up. At most one channel holds records.
class Gathering {
 public:
  // Writes the records kept back, if any. A failed write goes to that
  // channel's `on_failure`.
  void Write();
  // The same in a signal handler: no allocation; records that were being
  // written when the signal came are left as they are.
  void WriteFromSignal();

 private:
  friend class TextChannel;
  std::atomic<TextChannel*> holder_{nullptr};
};

class TextChannel {
 public:
  TextChannel(Device* device, const char* where, WriteFailure on_failure)
      : device_(device), where_(where), on_failure_(on_failure) {}
  // A copy gathers as the channel it is assigned to; the original's
  // pending records are copied, not written.
  TextChannel(const TextChannel& other) { *this = other; }
  TextChannel& operator=(const TextChannel& other) {
    device_ = other.device_;
    where_ = other.where_;
    on_failure_ = other.on_failure_;
    pending_ = other.pending_;
    column_ = other.column_;
    last_was_write_ = other.last_was_write_;
    closed_ = other.closed_;
    lines_ = other.lines_;
    return *this;
  }

  // Joins the channel to `gathering` (nullptr: every record is written as
  // it comes).
  void Gather(Gathering* gathering);

  // Writes one record whose first character is its line control. The record
  // reaches the device before this returns, or, when the channel gathers,
  // before the program's next call of another kind. An empty record ends the
  // line. The text after the line control is written as Shown gives it.
  void Record(std::string_view text);

  // The same with the text as it is: for the program's own control
  // characters (a bell, a tab), never for a name.
  void RecordAsIs(std::string_view text);

  // Writes a message line: a new line, then the items one after another, each
  // text as Shown gives it; an item that would end beyond column 80 starts a
  // new line.
  void Message(std::initializer_list<Item> items);

  // Ends the last line when the last operation was a write.
  void Close();

  // Blanks the current line and leaves the cursor at its start.
  void CLEANPL();

  // From here on the channel writes for a file that keeps every line: a
  // record that would write over the line before it starts a line of its
  // own, and CLEANPL writes nothing.
  void WriteLines() { lines_ = true; }
  // Whether a record may write over the line before it (not so after
  // WriteLines): the status line's countdown is worth writing.
  bool Overwrites() const { return !lines_; }
  // Whether the device shows a record written over the line before it.
  bool OnTerminal() const { return device_->OnTerminal(); }

 private:
  friend class Gathering;
  void Control(char control);
  void Flush();
  // Writes what is pending.
  void WriteOut();

  Device* device_ = nullptr;
  const char* where_ = "";
  WriteFailure on_failure_ = nullptr;
  Gathering* gathering_ = nullptr;
  std::string pending_;
  // For the signal path: how much of pending_ holds whole records, how much
  // of that it has written, and whether WriteOut is under way.
  volatile std::sig_atomic_t published_ = 0;
  volatile std::sig_atomic_t shown_ = 0;
  volatile std::sig_atomic_t writing_ = 0;
  int column_ = 1;
  bool last_was_write_ = false;
  bool closed_ = false;
  bool lines_ = false;
};

// The message prefix and the continuation indent of the same width.
inline constexpr std::string_view kPrefix = "*** SPLIX: ";
inline constexpr std::string_view kIndent = "           ";

}  // namespace splix

#endif  // SPLIX_CONSOLE_CONSOLE_H_
