#include "files/log_format.h"

#include <cstring>

namespace splix {

void TRUNC(std::string_view TEXT, int32_t* L) {
  // A field's blank padding (thousands of blanks after a name) goes a word
  // at a time.
  static constexpr char kBlanks[] = "                                ";
  constexpr size_t kWord = sizeof kBlanks - 1;
  size_t n = TEXT.size();
  while (n >= kWord && std::memcmp(TEXT.data() + n - kWord, kBlanks, kWord) == 0) n -= kWord;
  *L = static_cast<int32_t>(n);
  while (*L > 0 && static_cast<unsigned char>(TEXT[*L - 1]) <= 32) --*L;
}

int32_t WriteLogName(Files* files, int channel, std::string_view name) {
  return files->WriteLine(channel, name);
}

int32_t ReadLogName(Files* files, int channel, int32_t width, std::string* field, int32_t* length) {
  int32_t status = files->ReadLine(channel, width, field);
  *length = 0;
  // After a positive status the field is not measured and the length stays 0.
  if (status <= 0) TRUNC(*field, length);
  return status;
}

}  // namespace splix
