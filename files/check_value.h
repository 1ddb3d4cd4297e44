// The check value of a run of bytes: its XXH128, the value that `xxhsum -H2`
// lists for a file, built up as the bytes go by.
#ifndef SPLIX_FILES_CHECK_VALUE_H_
#define SPLIX_FILES_CHECK_VALUE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace splix {

class CheckValue {
 public:
  CheckValue();
  CheckValue(const CheckValue& other);
  CheckValue& operator=(const CheckValue& other);
  ~CheckValue();

  // Starts again: the value of no bytes.
  void Reset();
  // Adds the next `n` bytes.
  void Add(const char* bytes, size_t n);
  // The value of the bytes added so far, as 32 lower-case hex digits, the
  // high half first, as xxhsum writes it.
  std::string Hex() const;

  // Which instructions the hashing uses, for the documentation and the
  // benchmarks.
  static const char* Instructions();

 private:
  struct State;
  State* state_;
};

// A line of a check file as `xxhsum -H2` writes it: the value, two blanks (or
// a blank and '*'), the file's name. Gives the value in lower case and the
// name; nothing for a line of another form.
struct CheckLine {
  std::string hex;
  std::string name;
};
std::optional<CheckLine> ParseCheckLine(std::string_view line);

}  // namespace splix

#endif  // SPLIX_FILES_CHECK_VALUE_H_
