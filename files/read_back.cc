#include "files/read_back.h"

#include <algorithm>

namespace splix {
namespace {

// Large enough that the calls cost little beside the reading itself.
constexpr int32_t kChunk = 256 * 1024;

// A chunk no larger than a run of `size` bytes, and one byte more to tell
// the end.
std::vector<char> ChunkFor(int64_t size) {
  return std::vector<char>(static_cast<size_t>(std::min<int64_t>(size + 1, kChunk)));
}

// Reads the next `size` bytes of `channel` into *sum when given: kSame once
// they are read, kDiffers when fewer follow (*status -1).
ReadBack ReadRun(Files* files, int channel, int64_t size, std::vector<char>* chunk, CheckValue* sum,
                 int32_t* status) {
  const int64_t most = static_cast<int64_t>(chunk->size());
  for (int64_t left = size; left > 0;) {
    const int32_t n = static_cast<int32_t>(std::min(left, most));
    const int32_t read = files->ReadBytes(channel, chunk->data(), n);
    if (read < 0) {
      *status = read;  // shorter than written
      return ReadBack::kDiffers;
    }
    if (read > 0) {
      *status = read;
      return ReadBack::kFailed;
    }
    if (sum != nullptr) sum->Add(chunk->data(), static_cast<size_t>(n));
    left -= n;
  }
  return ReadBack::kSame;
}

// kSame when nothing follows: one more byte would be one no value had.
ReadBack ReadEnd(Files* files, int channel, std::vector<char>* chunk, int32_t* status) {
  const int32_t more = files->ReadBytes(channel, chunk->data(), 1);
  if (more == kOk) return ReadBack::kDiffers;
  if (more > 0) {
    *status = more;
    return ReadBack::kFailed;
  }
  return ReadBack::kSame;
}

}  // namespace

Written WrittenAs(const std::string& bytes) {
  CheckValue value;
  value.Add(bytes.data(), bytes.size());
  return {static_cast<int64_t>(bytes.size()), value.Hex()};
}

ReadBack ReadBackAs(Files* files, int channel, const std::vector<Written>& expected,
                    int32_t* status) {
  *status = kOk;
  int64_t largest = 0;
  for (const Written& run : expected) largest = std::max(largest, run.size);
  std::vector<char> chunk = ChunkFor(largest);
  CheckValue value;
  for (const Written& run : expected) {
    for (int64_t time = 0; time < run.times; ++time) {
      value.Reset();
      const bool compared = !run.hex.empty();
      const ReadBack read =
          ReadRun(files, channel, run.size, &chunk, compared ? &value : nullptr, status);
      if (read != ReadBack::kSame) return read;
      if (compared && value.Hex() != run.hex) return ReadBack::kDiffers;
    }
  }
  return ReadEnd(files, channel, &chunk, status);
}

ReadBack ReadValue(Files* files, int channel, int64_t size, Written* value, int32_t* status) {
  *status = kOk;
  *value = {size, ""};
  std::vector<char> chunk = ChunkFor(size);
  CheckValue sum;
  ReadBack read = ReadRun(files, channel, size, &chunk, &sum, status);
  if (read == ReadBack::kSame) read = ReadEnd(files, channel, &chunk, status);
  if (read == ReadBack::kSame) value->hex = sum.Hex();
  return read;
}

}  // namespace splix
