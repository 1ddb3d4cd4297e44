// What the console routines work with and what they come to: the two text
// channels, the terminal and how much of it is open, and the exit codes with
// which a run ends; and the services of a run: the console and the file
// services, whose calls come after the console's records kept back.
#ifndef SPLIX_CONSOLE_CONTEXT_H_
#define SPLIX_CONSOLE_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"
#include "files/files.h"
#include "files/status.h"

namespace splix {

// Exit codes of a run.
enum : int32_t {
  kExitDone = 0,    // the operation finished
  kExitNoKey = 1,   // the console could not be opened or read
  kExitFailed = 4,  // the run was refused or an operation failed
};

// What a step comes to: empty to go on, or the exit code with which the run
// stops.
using Outcome = std::optional<int32_t>;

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
  int32_t Query(std::string_view name, FileInfo* info) override {
    console_->WritePending();
    return target()->Query(name, info);
  }
  int32_t Open(int channel, std::string_view name, Disposition d, Access a) override {
    console_->WritePending();
    return target()->Open(channel, name, d, a);
  }
  int32_t Identify(int channel, FileInfo* info) override {
    console_->WritePending();
    return target()->Identify(channel, info);
  }
  int32_t ReadBytes(int channel, char* dst, int32_t n) override {
    console_->WritePending();
    return target()->ReadBytes(channel, dst, n);
  }
  int32_t WriteBytes(int channel, const char* src, int32_t n) override {
    console_->WritePending();
    return target()->WriteBytes(channel, src, n);
  }
  void WillCopy(int from, int to, int64_t n) override { target()->WillCopy(from, to, n); }
  int32_t Check(int channel, CheckValue* value) override {
    console_->WritePending();
    return target()->Check(channel, value);
  }
  int32_t CopyBytes(int from, int to, int32_t n) override {
    if (!target()->MovedAhead(from, to, n)) console_->WritePending();
    return target()->CopyBytes(from, to, n);
  }
  int32_t ReadLine(int channel, int32_t width, std::string* field) override {
    console_->WritePending();
    return target()->ReadLine(channel, width, field);
  }
  int32_t WriteLine(int channel, std::string_view text) override {
    console_->WritePending();
    return target()->WriteLine(channel, text);
  }
  int32_t Close(int channel) override {
    console_->WritePending();
    return target()->Close(channel);
  }
  int32_t CloseRemoving(int channel) override {
    console_->WritePending();
    return target()->CloseRemoving(channel);
  }
  int32_t CloseKeeping(int channel, FileInfo* last) override {
    console_->WritePending();
    return target()->CloseKeeping(channel, last);
  }
  int32_t Rewind(int channel) override {
    console_->WritePending();
    return target()->Rewind(channel);
  }
  int64_t LargestFile(std::string_view name) override {
    console_->WritePending();
    return target()->LargestFile(name);
  }
  int32_t Rename(std::string_view from, std::string_view to) override {
    console_->WritePending();
    return target()->Rename(from, to);
  }
  int32_t CloseAll() override {
    console_->WritePending();
    return target()->CloseAll();
  }
  int32_t Remove(std::string_view name) override {
    console_->WritePending();
    return target()->Remove(name);
  }
  int32_t Persist(std::string_view name, bool whole) override {
    console_->WritePending();
    return target()->Persist(name, whole);
  }

 private:
  Console* console_;
};

// The console and the file services: what an operation reports through, and
// what a report of its failure needs to remove the partial result.
struct Services {
  Services(Files* files, Device* standard_output, Terminal* terminal, WriteFailure on_failure)
      : console(standard_output, terminal, on_failure),
        after_records(files, &console),
        files(&after_records) {}

  // Registers, once per operation, the channel that holds its partial
  // result and the file's name: what a failure removes, and an interrupt too.
  void MarkPartial(int channel, std::string_view name) {
    partial = channel;
    partial_name = name;
    files->SetPartial(channel);
  }

  Console console;
  AfterRecords after_records;
  Files* files;
  int partial = 0;  // 0 until an operation marks its partial result
  std::string partial_name;
};

}  // namespace splix

#endif  // SPLIX_CONSOLE_CONTEXT_H_
