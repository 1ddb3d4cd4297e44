// Helpers for the tests that run the operations in process: a terminal whose
// keys come from a script, console channels that keep their bytes in memory,
// and a run over them and the given file services.
#ifndef SPLIX_TESTING_RUN_TEST_UTIL_H_
#define SPLIX_TESTING_RUN_TEST_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/run_record.h"
#include "console/terminal.h"
#include "files/files.h"
#include "front/command_line.h"
#include "front/dispatch.h"
#include "front/text.h"

namespace splix::run_test {

// Keeps every byte written to it, and counts the writes. With `gathers` set
// it takes records gathered as a terminal does; `both`, when set, keeps the
// bytes of every such device in the order they came.
class MemoryDevice : public Device {
 public:
  int32_t Write(const char* data, size_t size) override {
    ++writes;
    bytes.append(data, size);
    if (both != nullptr) both->append(data, size);
    return kOk;
  }
  bool Gathers() const override { return gathers; }
  std::string bytes;
  int writes = 0;
  bool gathers = false;
  std::string* both = nullptr;
};

// Gives the bytes of `keys` one by one, then `end` for every further read:
// -1 for the end of the input, or a failure status.
class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::string_view keys = {}, int32_t end = -1)
      : keys_(keys), end_(end) {}

  int32_t OpenKeyboard() override { return kOk; }
  int32_t OpenScreen() override { return kOk; }
  Device* screen() override { return &screen_device; }
  int32_t ReadKey(unsigned char* key) override {
    if (next_ >= keys_.size()) return end_;
    *key = static_cast<unsigned char>(keys_[next_++]);
    return kOk;
  }
  void Close() override {}

  size_t keys_read() const { return next_; }

  MemoryDevice screen_device;

 private:
  std::string keys_;
  int32_t end_;
  size_t next_ = 0;
};

// A memory device never fails; should one, the test stops here.
[[noreturn]] inline void UnexpectedWriteFailure(int32_t status, const char* where) {
  std::fprintf(stderr, "writing to %s failed (status %d)\n", where, static_cast<int>(status));
  std::abort();
}

// A run as Main sets it up after opening the console, whose standard output
// is `out` instead of the process's.
struct TestRun {
  TestRun(Files* files, Terminal* terminal) : run(files, terminal, UnexpectedWriteFailure) {
    run.out = TextChannel(&out, "the standard output", UnexpectedWriteFailure);
    run.console.keyboard_open = true;
    run.console.screen_open = true;
  }

  // Does to the files what Stop(code) does to them: removes the partial result
  // after a failure, then closes every channel.
  void CloseFiles(int32_t code) {
    run.console.WritePending();
    if (code != 0) run.files->RemovePartialFromSignal();
    (void)run.files->CloseAll();  // the run's code is told already
  }

  // Runs the command tail `tail` (a blank, then the words) as Main does once
  // the console is open, then closes the files as the stop does; the exit
  // code.
  int32_t Command(std::string tail) {
    if (tail.size() < kTailLength) tail.resize(kTailLength, ' ');
    run.CMDLINE = tail;
    run.typed = tail;
    UPCASE(&run.CMDLINE);
    const Outcome stop = ReadCommandLine(run, ReadWords(run.files, run.CMDLINE));
    const int32_t code = stop ? *stop : Dispatch(run);
    CloseFiles(code);
    return code;
  }

  MemoryDevice out;
  Run run;
};

}  // namespace splix::run_test

#endif  // SPLIX_TESTING_RUN_TEST_UTIL_H_
