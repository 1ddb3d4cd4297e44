// Cutting and restoring in process on a TestDisk: the run as Main sets it up
// after the command line, keys from a script, the console kept in memory,
// and what the operation comes back with, without a pseudo-terminal.
#ifndef SPLIX_TESTING_OPERATION_TEST_UTIL_H_
#define SPLIX_TESTING_OPERATION_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cut/blocking.h"
#include "cut/cut.h"
#include "front/command_line.h"
#include "front/names.h"
#include "restore/restore.h"
#include "testing/run_test_util.h"
#include "testing/test_disk.h"

namespace splix::op_test {

// The console's bytes as lines on a screen: CR goes back to the start of the
// line, LF down to the next one, what follows overwrites; trailing blanks go.
inline std::vector<std::string> ScreenLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (const char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n' || c == '\f') {
      lines.emplace_back();
    } else if (c != '\a') {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

// The last `n` of `lines` (all of them when there are fewer).
inline std::vector<std::string> Last(const std::vector<std::string>& lines, size_t n) {
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

// `lines` with each '@' made the folder of the disk as the program names it.
inline std::vector<std::string> Here(const TestDisk& disk, std::vector<std::string> lines) {
  const std::string folder = disk.Dos("");
  for (std::string& line : lines) {
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at)) {
      line.replace(at, 1, folder);
      at += folder.size();
    }
  }
  return lines;
}

// `text` with the folder of the disk made '@', to compare runs on two disks.
inline std::string Neutral(const TestDisk& disk, std::string text) {
  const std::string folder = disk.Dos("");
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    text.replace(at, folder.size(), "@");
  }
  return text;
}

// The lines of a failure's report: its title, then the file's name and the
// explanation, indented.
inline std::vector<std::string> Report(std::string_view title, std::string_view name,
                                       const std::vector<std::string>& explanation) {
  const std::string indent(kIndent);
  std::vector<std::string> lines = {std::string(kPrefix) + std::string(title),
                                    indent + std::string(name)};
  for (const std::string& line : explanation) lines.push_back(indent + line);
  return lines;
}

inline const std::vector<std::string> kTooMany = {"Too many files are needed.",
                                                  "See your DOS manual about slightly increasing",
                                                  "the FILES= parameter in CONFIG.SYS."};

// Scripted keys; `before_key`, when set, is called with the number of keys
// read so far before each read, so a test can change files at a question.
class HookedTerminal : public run_test::ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  int32_t ReadKey(unsigned char* key) override {
    if (before_key) before_key(keys_read());
    return ScriptedTerminal::ReadKey(key);
  }
  std::function<void(size_t)> before_key;
};

// What an operation came back with.
struct Ran {
  int32_t code = -1;
  std::string out;     // the standard output
  std::string screen;  // the screen: the questions
  std::string both;    // the standard output and the screen in the order written
  int writes = 0;      // writes to either
  size_t keys_read = 0;
  std::vector<std::string> left;  // the folder as the operation left it, before the stop

  std::vector<std::string> Lines() const { return ScreenLines(out); }
};

// What to run with, besides the file's name.
struct Options {
  std::string keys;                        // the answers
  Files* files = nullptr;                  // instead of the disk's
  std::function<void(size_t)> before_key;  // see HookedTerminal
  bool gather = false;                     // the console gathers records, as on a terminal
  std::string* both = nullptr;             // instead of Ran::both, while it runs
};

// Cuts (max_size > 0: into pieces of at most that many bytes) or restores
// `name` of the disk as Dispatch would after the command line; then closes
// the files as the stop does.
inline Ran Operate(TestDisk& disk, std::string_view name, int64_t max_size,
                   const Options& options) {
  HookedTerminal terminal(options.keys);
  terminal.before_key = options.before_key;
  Files* files = options.files != nullptr ? options.files : disk.files();
  run_test::TestRun t(files, &terminal);
  Run& run = t.run;
  Ran ran;
  t.out.both = terminal.screen_device.both = options.both != nullptr ? options.both : &ran.both;
  if (options.gather) {
    t.out.gathers = terminal.screen_device.gathers = true;
    run.console.Gather();
  }
  run.FNAME = disk.Dos(name);
  run.NAMELEN = static_cast<int32_t>(run.FNAME.size());
  run.CUTMODE = max_size > 0;
  if (Outcome stop = ApplyNameRules(run)) {
    ran.code = *stop;
  } else if (run.CUTMODE) {
    run.MAXSIZE = max_size;
    Blocking(max_size, &run.NBLK, &run.BLKSIZE);
    ran.code = CutFile(run);
  } else {
    ran.code = RestoreFile(run);
  }
  ran.left = disk.List();
  t.CloseFiles(ran.code);
  ran.out = t.out.bytes;
  ran.screen = terminal.screen_device.bytes;
  ran.keys_read = terminal.keys_read();
  ran.writes = t.out.writes + terminal.screen_device.writes;
  if (options.both != nullptr) ran.both = *options.both;
  return ran;
}

inline Ran Cut(TestDisk& disk, std::string_view name, int64_t max_size, const Options& options) {
  return Operate(disk, name, max_size, options);
}
inline Ran Cut(TestDisk& disk, std::string_view name, int64_t max_size, std::string keys = "") {
  return Operate(disk, name, max_size, {std::move(keys), nullptr, {}, false, nullptr});
}

inline Ran Restore(TestDisk& disk, std::string_view name, const Options& options) {
  return Operate(disk, name, 0, options);
}
inline Ran Restore(TestDisk& disk, std::string_view name, std::string keys = "") {
  return Operate(disk, name, 0, {std::move(keys), nullptr, {}, false, nullptr});
}

// A log file listing `pieces` of the disk, as the cut writes it.
inline std::string LogOf(const TestDisk& disk, const std::vector<std::string>& pieces) {
  std::string log;
  for (const std::string& piece : pieces) log += disk.Dos(piece) + "\r\n";
  return log;
}

// The pieces that the log file `log` lists, joined; "?" for one missing.
inline std::string Joined(const TestDisk& disk, std::string_view log) {
  const std::string text = disk.Get(log).value_or("");
  std::string joined;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    joined += disk.Get(TestDisk::Local(text.substr(begin, end - begin))).value_or("?");
    begin = end + 2;
  }
  return joined;
}

// One failing call at a time, of each kind in turn: for each rule
// "op=STATUS" of `kinds`, the Nth call of `op` fails with STATUS, N from 1
// to `most`, on a fresh disk that `put` fills and `run` runs the operation
// on. Every run ends with 0 or 4, a failure says why, and the files left at
// the stop are those on the disk; with N = `most` (more calls than the
// operation makes) the run is the one without faults. `check` adds the
// operation's own checks of each run. Tells for each kind how many runs
// failed (*failed, in the order of `kinds`).
inline void SweepSingleFaults(const std::vector<std::string>& kinds, int most,
                              const std::function<void(TestDisk&)>& put,
                              const std::function<Ran(TestDisk&)>& run,
                              const std::function<void(TestDisk&, const Ran&)>& check,
                              std::vector<int>* failed) {
  failed->assign(kinds.size(), 0);
  TestDisk clean_disk;
  put(clean_disk);
  const Ran clean = run(clean_disk);
  ASSERT_EQ(clean.code, 0) << clean.out;
  for (size_t k = 0; k < kinds.size(); ++k) {
    const std::string& rule = kinds[k];
    const std::string op = rule.substr(0, rule.find('='));
    const std::string status = rule.substr(rule.find('='));
    for (int n = 1; n <= most; ++n) {
      const std::string faults = op + "#" + std::to_string(n) + status;
      SCOPED_TRACE(faults);
      TestDisk disk;
      put(disk);
      ASSERT_TRUE(disk.Fail(faults));
      const Ran r = run(disk);
      ASSERT_TRUE(r.code == 0 || r.code == 4) << r.code;
      if (r.code == 4) {
        ++(*failed)[k];
        EXPECT_NE(r.out.find("*** SPLIX: "), std::string::npos) << r.out;
      }
      EXPECT_EQ(r.left, disk.List());
      check(disk, r);
      if (n == most) {
        EXPECT_EQ(r.code, 0) << "the operation makes more calls of this kind than the sweep tries";
        EXPECT_EQ(Neutral(disk, r.out), Neutral(clean_disk, clean.out));
      }
    }
  }
}

// The piece numbers in the order the cut gives them: 001 to 999, A00 to Z99,
// _00 to _99.
inline const std::vector<std::string>& PieceNumbers() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> numbers;
    for (int n = 1; n <= 999; ++n) {
      const std::string digits = std::to_string(n);
      numbers.push_back(std::string(3 - digits.size(), '0') + digits);
    }
    for (const char lead : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ_")) {
      for (int n = 0; n <= 99; ++n) {
        numbers.push_back(std::string(1, lead) + static_cast<char>('0' + n / 10) +
                          static_cast<char>('0' + n % 10));
      }
    }
    return numbers;
  }();
  return all;
}

}  // namespace splix::op_test

#endif  // SPLIX_TESTING_OPERATION_TEST_UTIL_H_
