/*
 * Passes log lines through Files and, on reading, adds the length of the name, which TRUNC finds
 * by stepping back from the end over characters up to 32.
 */
#include "files/log_format.h"

namespace splix {

void TRUNC(std::string_view TEXT, int32_t* L) {
  *L = static_cast<int32_t>(TEXT.size());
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
