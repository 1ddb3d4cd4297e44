// A host for crash tests: the host in memory that the program sees (the live
// state) and, beside it, what has reached the disk, as a journaling file
// system in ordered mode keeps it. The metadata operations (a file created,
// renamed or removed, its size changed) reach the disk in the order they were
// made, and each Persist commits all of them made so far; a file's bytes are
// on the disk only once a Persist synced them (that file's, or every file's
// for the whole file system). Once Record is called, every call on the host
// and on its files is written down, and Restart gives the files that a
// restart would find after a crash at any of them. Only files are followed:
// the folders stay as they were when the record began.
#ifndef SPLIX_TESTING_CRASH_HOST_H_
#define SPLIX_TESTING_CRASH_HOST_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "testing/memory_host.h"

namespace splix {

class CrashHost : public Host {
 public:
  // What a file whose bytes were written since they were last synced holds
  // after the crash.
  enum class Data : int8_t {
    kLive,   // what the program wrote, up to the size the metadata gives
    kLost,   // the bytes last synced: the writes were lost
    kZeros,  // the size the metadata gives, zeros where the bytes were not synced
  };

  // A crash and what it leaves.
  struct Crash {
    size_t call = 0;      // during this call: those before it were made, it was not
    size_t metadata = 0;  // how many metadata operations reached the disk
    Data data = Data::kLive;
    std::map<uint64_t, Data> files;  // by inode: where not `data`
  };

  // A file on the disk after a crash whose bytes were not all synced.
  struct Unsynced {
    uint64_t inode = 0;
    std::string path;  // its name on that disk
  };

  CrashHost();
  ~CrashHost() override;

  // The live state, to put files in as another program would before the
  // record begins (what it does behind the host's back is not recorded).
  MemoryHost& live() { return live_; }
  const MemoryHost& live() const { return live_; }

  // From now on the calls are written down; what the host holds now is on
  // the disk, synced. Forgets any record before.
  void Record();

  // How many calls were written down, and each as text.
  size_t calls() const { return calls_.size(); }
  const std::string& Call(size_t k) const { return calls_[k]; }
  // How many changes (of metadata or bytes, syncs) the calls before call k
  // made: two crash points with as many leave the same disks.
  size_t ChangesBefore(size_t k) const;
  // How many metadata operations the calls before call k made, and how many
  // of them a Persist among those calls committed: a crash at call k leaves
  // from the second up to the first on the disk.
  size_t MetadataBefore(size_t k) const;
  size_t CommittedBefore(size_t k) const;
  // The metadata operation m (from 0) as text.
  std::string Metadata(size_t m) const;

  // The files on the disk after `crash` whose bytes were not all synced.
  std::vector<Unsynced> UnsyncedAt(const Crash& crash) const;
  // The files that a restart after `crash` finds, by host path.
  std::map<std::string, std::string> Disk(const Crash& crash) const;
  // A host in memory holding them, and the folders there were.
  std::unique_ptr<MemoryHost> Restart(const Crash& crash) const;

  PathError Entry(const std::string& path, FileId* id) override;
  PathError Stamp(const std::string& dir, FolderStamp* stamp) override;
  PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                 FolderRead* read) override;
  int32_t Query(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file) override;
  int32_t OpenExisting(const std::string& path, FileInfo* info,
                       std::unique_ptr<HostFile>* file) override;
  int32_t Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) override;
  void MarkPartial(HostFile* file) override;
  int32_t RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) override;
  bool Rename(const std::string& from, const std::string& to) override;
  int32_t Remove(const std::string& path) override;
  int32_t Persist(const std::string& path, bool whole_file_system) override;
  int64_t LargestFile(const std::string& dir) override;
  int64_t FreeRoom(const std::string& dir) override { return live_.FreeRoom(dir); }
  void RemovePartialFromSignal() override;
  void GiveBackReserveFromSignal() override;

 private:
  class Traced;
  struct Event;
  struct Replay;

  // Writes down a call, when recording.
  void Called(std::string text);
  void Log(Event event);
  // The file at `path` in the live state: its inode, or 0.
  uint64_t InodeOf(const std::string& path);
  // Wraps a file the live host opened, when it did.
  void Wrap(const std::string& path, std::unique_ptr<HostFile>* file);
  // Replays the record up to `crash`.
  Replay Replayed(const Crash& crash) const;

  MemoryHost live_;
  bool recording_ = false;
  std::vector<std::string> calls_;
  std::vector<Event> events_;
  // What was on the disk when the record began.
  std::vector<std::string> folders_;
  std::map<std::string, uint64_t> names_;
  std::map<uint64_t, std::string> bytes_;
};

}  // namespace splix

#endif  // SPLIX_TESTING_CRASH_HOST_H_
