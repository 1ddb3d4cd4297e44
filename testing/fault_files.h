// File services that fail on purpose, for tests: a wrapper that makes chosen
// operations on chosen files return chosen statuses.
//
// Rules are separated by ';', each `op[:NAME][#N]=STATUS`:
//   op      query, open, read, write, readline, writeline, close (Close and
//           CloseKeeping), delete (CloseRemoving and Remove),
//           rewind, rename, persist, copy (CopyBytes), narrow
//           (NarrowPermissions), room (FreeRoom: STATUS is the
//           room it tells, -1 none told), largest (LargestFile:
//           STATUS is the size it tells, -1 no limit).
//   NAME    only calls on this name: the name given to the call (either name
//           of a rename), or for an operation on a channel the name that
//           channel was opened with. Compared without regard to letter case
//           or surrounding blanks. Without it, every name.
//   #N      only the Nth call that matches op and NAME (counting from 1);
//           without it, every such call.
//   STATUS  the status returned, or `bad_alloc`: the call throws
//           std::bad_alloc instead, as one whose allocation fails would; or
//           +MS, a delay: the call waits MS milliseconds and then goes on as
//           if the rule were not there.
// Example: "write#3=18477;delete:BIG.$$$=16435;open:A.003=bad_alloc;persist=+1500".
//
// A failing close still closes the channel, keeping the file; a failing
// delete closes it too but leaves the file where it is; every other failing
// operation is not passed on at all.
//
// CopyBytes stands for a read on its source and a write on its target: when
// a read or write rule would fire for those, the copy is not done (nothing
// counts), so the caller moves the bytes with ReadBytes and WriteBytes, where
// the rule fires; a copy that is done counts as that read and that write. A
// copy rule (matched against either channel's name) makes the copy not be
// done whatever its status, so the bytes go the plain way. Operations on a channel that is not open
// are passed on and never fail or count. CloseAll closes the open channels one
// by one through Close, so close rules apply to it too.
#ifndef SPLIX_TESTING_FAULT_FILES_H_
#define SPLIX_TESTING_FAULT_FILES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"

namespace splix {

class FaultFiles : public FilesWrapper {
 public:
  explicit FaultFiles(Files* target) : FilesWrapper(target) {}

  // Replaces the rules with those of `rules`. A malformed string leaves them
  // as they were, returns false and says why in *error when given.
  bool Parse(std::string_view rules, std::string* error = nullptr);

  int32_t Open(int channel, std::string_view name, Disposition d, Access a) override;
  int32_t CopyBytes(int from, int to, int32_t n) override;
  int32_t CloseAll() override;
  int64_t LargestFile(std::string_view name) override;
  int64_t FreeRoom(std::string_view name) override;

 protected:
  // The status of the rule that fires for `call`, if one does.
  std::optional<int32_t> Before(const Call& call) override;

 private:
  enum class Op {
    kQuery,
    kOpen,
    kRead,
    kWrite,
    kReadLine,
    kWriteLine,
    kClose,
    kDelete,
    kRewind,
    kRename,
    kPersist,
    kCopy,
    kNarrow,
    kLargest,
    kRoom,
  };
  struct Rule {
    Op op;
    std::string name;  // trimmed; empty for every name
    int32_t nth = 0;   // 0 for every matching call
    int32_t status = 0;
    bool throws = false;   // bad_alloc instead of the status
    int32_t delay_ms = 0;  // a delay rather than a failure
    int32_t seen = 0;      // matching calls so far
  };
  struct OpenChannel {
    int channel;
    std::string name;
  };

  // Counts the call against every rule it matches; the status of the first
  // rule that fires, if one does, or its std::bad_alloc.
  std::optional<int32_t> Fault(Op op, std::string_view name, std::string_view other = {});
  // Whether Fault(op, name) would return a status now; counts nothing.
  bool WouldFault(Op op, std::string_view name) const;
  // The name `channel` was opened with, or null when it is not open.
  const std::string* OpenName(int channel) const;
  void Forget(int channel);

  std::vector<Rule> rules_;
  std::vector<OpenChannel> open_;  // in the order they were opened
};

}  // namespace splix

#endif  // SPLIX_TESTING_FAULT_FILES_H_
