// Reading a file back before the other copy of its bytes goes: the file is
// read from its start and each run of its bytes must have the value that was
// taken as they were written.
#ifndef SPLIX_FILES_READ_BACK_H_
#define SPLIX_FILES_READ_BACK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "files/check_value.h"
#include "files/files.h"

namespace splix {

// A run of bytes as it was written: how many, and their value (hex); a run
// with no value ("") is read over without being compared.
struct Written {
  int64_t size = 0;
  std::string hex;
  int64_t times = 1;  // how many times in a row the run follows
};

// The value of `bytes`, as a run written in one go.
Written WrittenAs(const std::string& bytes);

// How a file read back compares with what was written.
enum class ReadBack { kSame, kDiffers, kFailed };

// Reads byte `channel` from where it is and tells whether its bytes are the
// runs `expected`, in order, with nothing after them; *status is the status
// of a read that failed (kFailed).
ReadBack ReadBackAs(Files* files, int channel, const std::vector<Written>& expected,
                    int32_t* status);

// Reads byte `channel` from where it is: kSame when exactly `size` bytes
// follow, and *value is then their value; kDiffers when more do, or fewer
// (*status -1 then); kFailed with the status of the read that failed in
// *status.
ReadBack ReadValue(Files* files, int channel, int64_t size, Written* value, int32_t* status);

}  // namespace splix

#endif  // SPLIX_FILES_READ_BACK_H_
