/*
 * Passes names to and from a channel, one line each; a read that gives a positive status leaves
 * the length at zero.
 */
#include "cut/log_file.h"

#include "front/text.h"

namespace splix {

int32_t WriteLogName(Files* files, int channel, std::string_view name) {
  return files->WriteLine(channel, name);
}

int32_t ReadLogName(Files* files, int channel, int32_t width, std::string* field, int32_t* length) {
  int32_t status = files->ReadLine(channel, width, field);
  *length = 0;
  if (status <= 0) TRUNC(*field, length);
  return status;
}

}  // namespace splix
