// The log file: the names of the pieces, one per line, each ended by CR LF,
// in the order in which they are joined again; nothing else. The reader
// also takes lines edited by hand: blank lines, trailing blanks and control
// characters, a last line without its line end, a Ctrl-Z ending the text,
// and lines ended by LF alone, as Unix tools write them.
// Shared by the cut, which writes it, and the restore, which reads it.
#ifndef SPLIX_FILES_LOG_FORMAT_H_
#define SPLIX_FILES_LOG_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "files/files.h"

namespace splix {

// Sets L to the position of the last character of TEXT above 32 (the others
// count as blanks), 0 when there is none.
void TRUNC(std::string_view TEXT, int32_t* L);

// Appends one piece name as a line.
int32_t WriteLogName(Files* files, int channel, std::string_view name);

// Reads the next line as a field of `width` columns; `length` is the length
// of the name in it, 0 for a line to pass over. Returns the read's status.
int32_t ReadLogName(Files* files, int channel, int32_t width, std::string* field, int32_t* length);

}  // namespace splix

#endif  // SPLIX_FILES_LOG_FORMAT_H_
