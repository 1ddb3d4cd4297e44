// Expected console bytes, spelled the way the program writes them: every
// message line starts with CR LF, a status record with CR alone.
#ifndef SPLIX_TESTS_E2E_TEXT_H_
#define SPLIX_TESTS_E2E_TEXT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace splix::test {

inline bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A message line.
inline std::string Line(std::string_view text) {
  return "\r\n" + std::string(text);
}

// A status record overwriting the current line.
inline std::string Status(std::string_view text) {
  return "\r" + std::string(text);
}

// The blanked status line.
inline std::string Clean() {
  return "\r" + std::string(79, ' ') + "\r";
}

// A question on the screen, its line control already turned into bytes,
// followed by the blanking of its line after the answer.
inline std::string Asked(std::string_view control_bytes, std::string_view question) {
  return std::string(control_bytes) + std::string(question) + Clean();
}

// What a file that keeps every line holds of a terminal's `console`: no
// blanking, and each line that a status record wrote over stays, the record
// on a line of its own.
inline std::string KeptLines(const std::string& console) {
  std::string unblanked = console;
  for (size_t at; (at = unblanked.find(Clean())) != std::string::npos;) {
    unblanked.erase(at, Clean().size());
  }
  std::string kept;
  for (size_t i = 0; i < unblanked.size(); ++i) {
    if (unblanked[i] == '\r' && (i + 1 == unblanked.size() || unblanked[i + 1] != '\n')) {
      if (!kept.empty() && kept.back() != '\n') kept += "\r\n";
      continue;
    }
    kept += unblanked[i];
  }
  return kept;
}

inline const std::string kBanner =
    Line("SPLIX: see the README for where to send questions and reports") +
    Line("       No warranty.  Freeware.");

inline const std::string kIndent(11, ' ');

// The rest of an error report: the file's name, then the explanation, each
// line indented.
inline std::string Report(std::string_view name, std::initializer_list<std::string_view> lines) {
  std::string report = Line(kIndent + std::string(name));
  for (std::string_view line : lines) report += Line(kIndent + std::string(line));
  return report;
}

// What a restore shows: its first lines, the countdown of one piece (its
// bytes still to copy before each step), the line of the restored file, and
// the question of the clean-up.
inline std::string Head(std::string_view name, std::string_view log) {
  return kBanner + Line("Restoring file: " + std::string(name)) +
         Line("Reading the log file: " + std::string(log)) + Line("") + Line("");
}

inline std::string Countdown(std::string_view name, int64_t size) {
  std::string shown;
  for (int64_t left = size; left > 0; left -= 32768) {
    std::string field = std::to_string(left);
    shown += Status(std::string(name) + std::string(10 - field.size(), ' ') + field + " bytes");
  }
  return shown;
}

inline std::string Created(std::string_view name, int64_t total) {
  std::string field = std::to_string(total);
  return Clean() +
         Status("Created: " + std::string(name) + std::string(10 - field.size(), ' ') + field +
                " bytes") +
         "\r\n";
}

inline const std::string kDeleteQuestion = Asked("\r\n", "Delete the file fragments? [Y/N] ");

// The end of a run: the standard output ends its line, then the screen does
// when a question was asked.
inline const std::string kEnd = "\r\n";
inline const std::string kEndAfterQuestion = "\r\n\r\n";

}  // namespace splix::test

#endif  // SPLIX_TESTS_E2E_TEXT_H_
