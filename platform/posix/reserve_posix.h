// Room reserved ahead of the writes to a new byte file, where the file system
// gains by it (ext4), and given back at its close or, when a signal ends the
// process first, by GiveBackReservedRoomFromSignal. Each file with room
// reserved is registered in a slot of its own, which that handler reads
// without allocating or locking.
#ifndef SPLIX_PLATFORM_POSIX_RESERVE_POSIX_H_
#define SPLIX_PLATFORM_POSIX_RESERVE_POSIX_H_

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/posix/file_systems_posix.h"

namespace splix {

// The slots of the registry, handed out in turn: more than the files a run
// has open at once.
constexpr int kReserveSlots = 100;

// The room of one file.
class ReservedRoom {
 public:
  // A file that never has room reserved.
  ReservedRoom() = default;
  // A new file, written from its start by `fd`, registered in `slot` once room
  // is reserved for it.
  ReservedRoom(int slot, int fd) : slot_(slot), fd_(fd), state_(State::kUnknown) {}

  // Before `n` bytes are written at `position` of the file in `dir`, whose
  // file system `fs` tells whether room is worth reserving there.
  void Ahead(FolderFileSystem* fs, const std::string& dir, int64_t position, int32_t n);
  // Whether room is reserved beyond `end`.
  bool Beyond(int64_t end) const { return reserved_ > end; }
  // The file was cut off at `end`, which gave back the room beyond it.
  void Cut(int64_t end) { reserved_ = std::min(reserved_, end); }
  // Before the file is closed, when it was written up to `end`: gives back
  // the room beyond that when the file is `kept`, and leaves the registry.
  void GiveBack(int64_t end, bool kept);

 private:
  enum class State { kUnknown, kYes, kNo };
  int slot_ = -1;
  int fd_ = -1;
  State state_ = State::kNo;
  int64_t reserved_ = 0;  // where the room reserved ends
};

// Empties the registry, for files about to be closed without GiveBack.
void ForgetReservedRoom();

// Gives back the room of every file in the registry: what
// Files::GiveBackReserveFromSignal does on this host. Safe in a signal
// handler.
void GiveBackReservedRoomFromSignal();

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_RESERVE_POSIX_H_
