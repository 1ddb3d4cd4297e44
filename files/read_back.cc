#include "files/read_back.h"

#include <algorithm>

namespace splix {
namespace {

// Large enough that the calls cost little beside the reading itself.
constexpr int32_t kChunk = 256 * 1024;

}  // namespace

Written WrittenAs(const std::string& bytes) {
  CheckValue value;
  value.Add(bytes.data(), bytes.size());
  return {static_cast<int64_t>(bytes.size()), value.Hex()};
}

ReadBack ReadBackAs(Files* files, int channel, const std::vector<Written>& expected,
                    int32_t* status) {
  *status = kOk;
  // No larger than the file, and one byte more to tell its end.
  int64_t total = 1;
  for (const Written& run : expected) total += run.size;
  const int32_t most = static_cast<int32_t>(std::min<int64_t>(total, kChunk));
  std::vector<char> chunk(static_cast<size_t>(most));
  CheckValue value;
  for (const Written& run : expected) {
    value.Reset();
    for (int64_t left = run.size; left > 0;) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, most));
      const int32_t read = files->ReadBytes(channel, chunk.data(), n);
      if (read < 0) return ReadBack::kDiffers;  // shorter than written
      if (read > 0) {
        *status = read;
        return ReadBack::kFailed;
      }
      value.Add(chunk.data(), static_cast<size_t>(n));
      left -= n;
    }
    if (value.Hex() != run.hex) return ReadBack::kDiffers;
  }
  // Nothing may follow: one more byte would be one the value never had.
  const int32_t more = files->ReadBytes(channel, chunk.data(), 1);
  if (more == kOk) return ReadBack::kDiffers;
  if (more > 0) {
    *status = more;
    return ReadBack::kFailed;
  }
  return ReadBack::kSame;
}

}  // namespace splix
