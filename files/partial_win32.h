// The run's partial result on Windows: the one file that an interrupt
// removes. The console's interrupt handler runs on a thread of its own, so
// the mark is kept under a lock that the creation of the file holds too: an
// interrupt sees either no file yet or the file marked.
#ifndef SPLIX_FILES_PARTIAL_WIN32_H_
#define SPLIX_FILES_PARTIAL_WIN32_H_

#include <string>

namespace splix {

class PartialResult {
 public:
  // Marks the file at `path` (UTF-16), open on `channel`, as the partial
  // result.
  void Mark(int channel, const std::wstring& path);
  // Leaves nothing marked. Does not forget a MarkNext.
  void Clear();
  bool Held(int channel) const { return channel_ == channel; }
  // The file that the next Create on `channel` makes is the partial result.
  void MarkNext(int channel) { next_ = channel; }
  // Creates `path` as CreateFileW does with CREATE_NEW and the given access
  // and sharing: the handle, or INVALID_HANDLE_VALUE with the error set.
  void* Create(int channel, const std::wstring& path, unsigned long access, unsigned long share);

 private:
  int channel_ = -1;
  int next_ = -1;
};

// Removes the file marked, if any; safe on the interrupt handler's thread.
void RemoveMarkedPartialFromSignal();

}  // namespace splix

#endif  // SPLIX_FILES_PARTIAL_WIN32_H_
