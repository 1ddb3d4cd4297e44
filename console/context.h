// What the console routines work with: the two text channels, the terminal
// and how much of it is open, the answer the command line gives; and the
// file services whose calls come after the console's records kept back.
#ifndef SPLIX_CONSOLE_CONTEXT_H_
#define SPLIX_CONSOLE_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"
#include "files/files.h"
#include "files/status.h"

namespace splix {

// The answer that the command line gives to the questions, if any.
enum class Given { kNothing, kYes, kNo };

struct Console {
  // A failed write on either channel goes to `on_failure`, which does not
  // return.
  Console(Device* standard_output, Terminal* terminal, WriteFailure on_failure)
      : terminal(terminal),
        out(standard_output, "the standard output", on_failure),
        screen(terminal->screen(), "the screen", on_failure) {}

  // Both channels keep their records back until the program's next call of
  // another kind (see Gathering); until then each is written as it comes.
  void Gather() {
    out.Gather(&gathering);
    screen.Gather(&gathering);
  }
  // Writes the records kept back, before a call of another kind.
  void WritePending() { gathering.Write(); }

  Terminal* terminal;
  TextChannel out;     // channel *, the standard output
  TextChannel screen;  // channel 12, the terminal's screen
  Gathering gathering;
  bool keyboard_open = false;
  bool screen_open = false;
  Given given = Given::kNothing;  // set, no key is read and no terminal is needed
};

// The file services of a run, each call made after the console's records
// kept back are written; a copy whose bytes are there already makes no call.
class AfterRecords : public FilesWrapper {
 public:
  AfterRecords(Files* target, Console* console) : FilesWrapper(target), console_(console) {}

 protected:
  std::optional<int32_t> Before(const Call& call) override {
    if (call.kind != Call::kCopyBytes || !target()->MovedAhead(call.channel, call.to, call.n)) {
      console_->WritePending();
    }
    return std::nullopt;
  }

 private:
  Console* console_;
};

}  // namespace splix

#endif  // SPLIX_CONSOLE_CONTEXT_H_
