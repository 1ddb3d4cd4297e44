/*
 * Records what a program does to a MemoryHost and works out which files a crash at a chosen call
 * would leave. A changing call is first noted by Called, then made on live_, and what came of it
 * goes to Log, which stamps it with the newest call's number. Files handed out are wrapped in
 * Traced, so their writes and cuts enter the same log. Replayed starts from the snapshot Record
 * took and runs the log up to the crash, and Disk, UnsyncedAt and Restart answer from its result.
 */
#include "testing/crash_host.h"

#include <algorithm>
#include <utility>

#include "files/status.h"

namespace splix {

// A change the record keeps: a metadata operation (the first four kinds),
// bytes written, a commit of the metadata so far or a sync of bytes.
struct CrashHost::Event {
  enum class Kind : int8_t { kCreate, kRename, kUnlink, kSize, kWrite, kCommit, kSync, kSyncAll };
  Kind kind = Kind::kCommit;
  std::string path;    // kCreate, kRename (from), kUnlink; kSize, kWrite: the file's name then
  std::string to;      // kRename
  uint64_t inode = 0;  // kCreate, kSize, kWrite, kSync
  int64_t at = 0;      // kSize: the new size; kWrite: where the bytes went
  std::string bytes;   // kWrite
  size_t call = 0;     // the call that made it

  // Rests on the order of Kind: the metadata kinds must stay first, with kSize last among them, or
  // the counts and the replay take the wrong events for metadata.
  bool metadata() const { return kind <= Kind::kSize; }
};

// The disk and the files' bytes after a crash, before the data variants.
struct CrashHost::Replay {
  struct File {
    std::string live;                                // what the program wrote
    std::string synced;                              // what was synced last
    // In the order written, so ranges may overlap, and after a cut they may reach past the end of
    // the file. Bytes clamps them to the size.
    std::vector<std::pair<int64_t, int64_t>> dirty;  // written since: [begin, end)
  };
  std::map<std::string, uint64_t> names;  // as the metadata on the disk gives them
  std::map<uint64_t, int64_t> sizes;      // the same
  std::map<uint64_t, File> files;

  // What the file `inode` holds on the disk when its unsynced bytes come
  // back as `data`.
  std::string Bytes(uint64_t inode, Data data) const {
    const auto found = files.find(inode);
    if (found == files.end()) return "";
    const File& file = found->second;
    // An inode gets its size together with its name, from the snapshot or from an applied create,
    // so `at` finds one for any inode taken from `names`.
    const size_t size = static_cast<size_t>(sizes.at(inode));
    std::string bytes;
    // With nothing unsynced the choice has no meaning, and the synced bytes are the right ones
    // even when a cut has not reached the disk. Say 10 synced bytes are cut to 4 and the disk
    // still says 10: `live` would give 4 bytes and 6 zeros, `synced` gives back all 10.
    if (file.dirty.empty()) data = Data::kLost;
    switch (data) {
      case Data::kLive:
        bytes = file.live;
        // The size on the disk may lag behind the program's: 12 live bytes with a size of 10 lose
        // the last 2, and a size beyond the live bytes is filled with zeros.
        bytes.resize(size);
        break;
      case Data::kLost:
        // A size cut down on the disk cuts the bytes too.
        bytes = file.synced;
        if (bytes.size() > size) bytes.resize(size);
        break;
      case Data::kZeros:
        bytes = file.synced;
        bytes.resize(size);
        // With 10 synced bytes, a size of 12 and a write over [8, 12), bytes 0 to 7 stay and 8 to
        // 11 are zeros. Were the size still 10, the range would be clamped to [8, 10).
        for (const auto& [begin, end] : file.dirty) {
          const size_t b = std::min(static_cast<size_t>(begin), size);
          const size_t e = std::min(static_cast<size_t>(end), size);
          std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(b),
                    bytes.begin() + static_cast<std::ptrdiff_t>(e), '\0');
        }
        break;
    }
    return bytes;
  }
};

// A file the live host opened, whose calls are written down.
class CrashHost::Traced : public HostFile {
 public:
  Traced(CrashHost* host, std::unique_ptr<HostFile> inner, std::string path, uint64_t inode)
      : host_(host), inner_(std::move(inner)), path_(std::move(path)), inode_(inode) {}

  HostFile* inner() const { return inner_.get(); }
  // Leaves the wrapper without a file inside: after this only path() and inode() may still be
  // used.
  std::unique_ptr<HostFile> Release() { return std::move(inner_); }
  const std::string& path() const { return path_; }
  uint64_t inode() const { return inode_; }

  int32_t ReadAt(int64_t at, char* dst, int32_t n) override {
    host_->Called("ReadAt " + path_ + " " + Span(at, n));
    return inner_->ReadAt(at, dst, n);
  }

  int32_t WriteAt(int64_t at, const char* src, int32_t n, int32_t* done) override {
    host_->Called("WriteAt " + path_ + " " + Span(at, n));
    // Taken before the write, since afterwards it could no longer be told whether the file grew.
    // Size asks the inner file, so it adds no call to the record.
    const int64_t before = Size();
    const int32_t status = inner_->WriteAt(at, src, n, done);
    // Goes by the count in `done` and not by the status, so a write that failed halfway is logged
    // with the bytes it did put down.
    Wrote(at, std::string(src, static_cast<size_t>(std::max(*done, 0))), before);
    return status;
  }

  int32_t Identify(FileInfo* info) override {
    host_->Called("Identify " + path_);
    return inner_->Identify(info);
  }

  int32_t NarrowPermissions(int32_t mode) override {
    host_->Called("NarrowPermissions " + path_);
    return inner_->NarrowPermissions(mode);
  }

  int32_t Close() override {
    host_->Called("Close " + path_);
    return inner_->Close();
  }

  int32_t CopyFrom(HostFile* from, int64_t from_at, int64_t at, int32_t n, int64_t wanted,
                   CheckValue* check, int64_t* moved) override {
    // The source must be a file this host handed out, since the cast is not checked. The inner
    // host gets its own file and not the wrapper.
    const Traced* source = static_cast<const Traced*>(from);
    host_->Called("CopyFrom " + source->path_ + " " + Span(from_at, wanted) + " to " + path_ + " " +
                  std::to_string(at));
    const int64_t before = Size();
    const int32_t status =
        inner_->CopyFrom(source->inner_.get(), from_at, at, n, wanted, check, moved);
    // The copy never passes its bytes through here, so they are read back from the target, in as
    // many reads as it takes. Reading through inner_ keeps these reads out of the record.
    std::string bytes(static_cast<size_t>(std::max<int64_t>(*moved, 0)), '\0');
    for (size_t got = 0; got < bytes.size();) {
      const int32_t read = inner_->ReadAt(at + static_cast<int64_t>(got), bytes.data() + got,
                                          static_cast<int32_t>(bytes.size() - got));
      if (read <= 0) break;
      got += static_cast<size_t>(read);
    }
    Wrote(at, std::move(bytes), before);
    return status;
  }

  bool CutAt(int64_t end) override {
    host_->Called("CutAt " + path_ + " " + std::to_string(end));
    const int64_t before = Size();
    const bool cut = inner_->CutAt(end);
    const int64_t after = Size();
    // Logged by what became of the size and not by the returned flag. Cutting a file at or beyond
    // its end changes nothing and logs nothing.
    if (after < before) host_->Log({Event::Kind::kSize, path_, "", inode_, after, "", 0});
    return cut;
  }

 private:
  static std::string Span(int64_t at, int64_t n) {
    return std::to_string(at) + "+" + std::to_string(n);
  }

  int64_t Size() const {
    FileInfo info;
    (void)inner_->Identify(&info);  // untold, the size is 0
    return info.size;
  }

  // Bytes written at `at` onto the file of `before` bytes: its size grows
  // when they end beyond.
  void Wrote(int64_t at, std::string bytes, int64_t before) {
    if (bytes.empty()) return;
    // Computed before the bytes are moved into the event, which leaves the string without a size
    // to rely on.
    const int64_t end = at + static_cast<int64_t>(bytes.size());
    host_->Log({Event::Kind::kWrite, path_, "", inode_, at, std::move(bytes), 0});
    // Two events of one call: 4 bytes written at 8 onto a file of 10 log the write, then the size
    // 12. As the size is metadata and the bytes are not, a crash can keep either without the
    // other.
    if (end > before) host_->Log({Event::Kind::kSize, path_, "", inode_, end, "", 0});
  }

  CrashHost* host_;
  std::unique_ptr<HostFile> inner_;
  // The name it was opened under, which a later rename does not change. Replay matches writes and
  // sizes by inode, so they still find their file.
  std::string path_;
  uint64_t inode_;
};

// Defined here, where Event is complete: the vector of events in the class can't be built or
// destroyed with the type only declared.
CrashHost::CrashHost() = default;
CrashHost::~CrashHost() = default;

void CrashHost::Record() {
  recording_ = true;
  calls_.clear();
  events_.clear();
  folders_.clear();
  names_.clear();
  bytes_.clear();
  // Folders still to be read, each with its trailing slash so that a name can be appended; the
  // empty string is the top. A folder enters folders_ before its contents are read, so parents
  // come before children and Restart can make them in that order.
  std::vector<std::string> dirs = {""};
  while (!dirs.empty()) {
    const std::string dir = dirs.back();
    dirs.pop_back();
    for (const std::string& name : live_.Names(dir)) {
      const std::string path = dir + name;
      const std::optional<std::string> bytes = live_.Get(path);
      if (!bytes) {
        folders_.push_back(path);
        dirs.push_back(path + "/");
        continue;
      }
      FileId id;
      live_.Entry(path, &id);
      names_[path] = id.inode;
      bytes_[id.inode] = *bytes;
    }
  }
}

void CrashHost::Called(std::string text) {
  if (recording_) calls_.push_back(std::move(text));
}

void CrashHost::Log(Event event) {
  if (!recording_) return;
  // The call must have been noted by Called first: with no calls yet, the subtraction would wrap
  // around.
  event.call = calls_.size() - 1;
  events_.push_back(std::move(event));
}

size_t CrashHost::ChangesBefore(size_t k) const {
  // Calls that only read log no event, so the count stays the same across them and a test can skip
  // such crash points.
  return static_cast<size_t>(
      std::count_if(events_.begin(), events_.end(), [k](const Event& e) { return e.call < k; }));
}

size_t CrashHost::MetadataBefore(size_t k) const {
  return static_cast<size_t>(std::count_if(
      events_.begin(), events_.end(), [k](const Event& e) { return e.call < k && e.metadata(); }));
}

size_t CrashHost::CommittedBefore(size_t k) const {
  size_t metadata = 0;
  size_t committed = 0;
  for (const Event& e : events_) {
    // Events are stored in the order of their calls, so the first one at or after k ends the
    // search. For a create, a write that grows the file, a Persist and a rename as calls 0 to 3, k
    // = 4 gives 2 committed of 3 operations, and k = 2 gives 0.
    if (e.call >= k) break;
    if (e.metadata()) ++metadata;
    if (e.kind == Event::Kind::kCommit) committed = metadata;
  }
  return committed;
}

std::string CrashHost::Metadata(size_t m) const {
  for (const Event& e : events_) {
    // The short circuit makes m count down on metadata events alone. It reaches 0 at the one
    // wanted, and an m past the last gives "none".
    if (!e.metadata() || m-- > 0) continue;
    switch (e.kind) {
      case Event::Kind::kCreate:
        return "create " + e.path;
      case Event::Kind::kRename:
        return "rename " + e.path + " to " + e.to;
      case Event::Kind::kUnlink:
        return "remove " + e.path;
      default:
        return "size of " + e.path + " " + std::to_string(e.at);
    }
  }
  return "none";
}

CrashHost::Replay CrashHost::Replayed(const Crash& crash) const {
  Replay r;
  r.names = names_;
  for (const auto& [inode, bytes] : bytes_) {
    // The snapshot counts as synced: live and synced start out equal, with no dirty ranges.
    r.files[inode] = {bytes, bytes, {}};
    r.sizes[inode] = static_cast<int64_t>(bytes.size());
  }
  size_t metadata = 0;
  for (const Event& e : events_) {
    if (e.call >= crash.call) break;
    // Metadata reaches the disk as a prefix of the log: the first crash.metadata operations are
    // applied and later ones are not. The live bytes are followed below either way, because they
    // are what the program saw.
    const bool applied = e.metadata() && metadata++ < crash.metadata;
    switch (e.kind) {
      case Event::Kind::kCreate:
        // Made even when the create did not reach the disk, since later writes and syncs find the
        // file by inode. Without a name it stays out of Disk.
        r.files[e.inode] = {};
        if (applied) {
          r.names[e.path] = e.inode;
          r.sizes[e.inode] = 0;
        }
        break;
      case Event::Kind::kRename:
        if (applied) {
          const auto from = r.names.find(e.path);
          if (from != r.names.end()) {
            const uint64_t inode = from->second;
            // The inode is copied first because erasing ends the iterator. Erasing before the new
            // name is set keeps the file when both names are the same, and a file already at the
            // new name loses it.
            r.names.erase(from);
            r.names[e.to] = inode;
          }
        }
        break;
      case Event::Kind::kUnlink:
        if (applied) r.names.erase(e.path);
        break;
      case Event::Kind::kSize: {
        std::string& live = r.files[e.inode].live;
        // Only cuts: growth has already come from the write logged just before.
        if (static_cast<int64_t>(live.size()) > e.at) live.resize(static_cast<size_t>(e.at));
        if (applied) r.sizes[e.inode] = e.at;
        break;
      }
      case Event::Kind::kWrite: {
        Replay::File& file = r.files[e.inode];
        const size_t end = static_cast<size_t>(e.at) + e.bytes.size();
        if (file.live.size() < end) file.live.resize(end);
        std::copy(e.bytes.begin(), e.bytes.end(),
                  file.live.begin() + static_cast<std::ptrdiff_t>(e.at));
        file.dirty.emplace_back(e.at, static_cast<int64_t>(end));
        break;
      }
      // Nothing to do, as crash.metadata already says how far the metadata got. CommittedBefore is
      // what reads these events.
      case Event::Kind::kCommit:
        break;
      case Event::Kind::kSync: {
        Replay::File& file = r.files[e.inode];
        file.synced = file.live;
        file.dirty.clear();
        break;
      }
      case Event::Kind::kSyncAll:
        for (auto& [inode, file] : r.files) {
          file.synced = file.live;
          file.dirty.clear();
        }
        break;
    }
  }
  return r;
}

std::vector<CrashHost::Unsynced> CrashHost::UnsyncedAt(const Crash& crash) const {
  const Replay r = Replayed(crash);
  std::vector<Unsynced> unsynced;
  for (const auto& [path, inode] : r.names) {
    const auto file = r.files.find(inode);
    // Files whose name is not on that disk are passed over, however many of their bytes are
    // unsynced.
    if (file != r.files.end() && !file->second.dirty.empty()) unsynced.push_back({inode, path});
  }
  return unsynced;
}

std::map<std::string, std::string> CrashHost::Disk(const Crash& crash) const {
  const Replay r = Replayed(crash);
  std::map<std::string, std::string> disk;
  for (const auto& [path, inode] : r.names) {
    const auto chosen = crash.files.find(inode);
    disk[path] = r.Bytes(inode, chosen == crash.files.end() ? crash.data : chosen->second);
  }
  return disk;
}

std::unique_ptr<MemoryHost> CrashHost::Restart(const Crash& crash) const {
  auto host = std::make_unique<MemoryHost>();
  for (const std::string& folder : folders_) host->MakeFolder(folder);
  for (const auto& [path, bytes] : Disk(crash)) host->Put(path, bytes);
  return host;
}

uint64_t CrashHost::InodeOf(const std::string& path) {
  FileId id;
  // Get gives nothing for a folder, so a folder yields 0 like a path that is not there.
  if (live_.Entry(path, &id) != PathError::kNone || !live_.Get(path)) return 0;
  return id.inode;
}

void CrashHost::Wrap(const std::string& path, std::unique_ptr<HostFile>* file) {
  if (*file == nullptr) return;
  FileInfo info;
  (void)(*file)->Identify(&info);  // untold, the inode is 0
  *file = std::make_unique<Traced>(this, std::move(*file), path, info.id.inode);
}

PathError CrashHost::Entry(const std::string& path, FileId* id) {
  Called("Entry " + path);
  return live_.Entry(path, id);
}

PathError CrashHost::Stamp(const std::string& dir, FolderStamp* stamp) {
  Called("Stamp " + dir);
  return live_.Stamp(dir, stamp);
}

PathError CrashHost::List(const std::string& dir, const std::function<void(std::string_view)>& each,
                          FolderRead* read) {
  Called("List " + dir);
  return live_.List(dir, each, read);
}

int32_t CrashHost::Query(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file) {
  Called("Query " + path);
  const int32_t status = live_.Query(path, info, file);
  Wrap(path, file);
  return status;
}

int32_t CrashHost::OpenExisting(const std::string& path, FileInfo* info,
                                std::unique_ptr<HostFile>* file) {
  Called("OpenExisting " + path);
  const int32_t status = live_.OpenExisting(path, info, file);
  Wrap(path, file);
  return status;
}

int32_t CrashHost::Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) {
  Called("Create " + path);
  const int32_t status = live_.Create(path, partial, file);
  if (status != kOk || *file == nullptr) return status;
  Wrap(path, file);
  // Must follow Wrap, because the cast needs the Traced wrapper, which is also where the inode is
  // kept.
  Log({Event::Kind::kCreate, path, "", static_cast<Traced*>(file->get())->inode(), 0, "", 0});
  return status;
}

void CrashHost::MarkPartial(HostFile* file) {
  Called("MarkPartial " +
         (file == nullptr ? std::string("none") : static_cast<Traced*>(file)->path()));
  live_.MarkPartial(file == nullptr ? nullptr : static_cast<Traced*>(file)->inner());
}

int32_t CrashHost::RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) {
  Traced* traced = static_cast<Traced*>(file.get());
  // Copied while the wrapper is at hand. `file` still owns the wrapper after Release, so only the
  // inner file passes to the live host.
  const std::string path = traced->path();
  Called("RemoveHeld " + path);
  const int32_t status = live_.RemoveHeld(traced->Release(), removed);
  if (*removed) Log({Event::Kind::kUnlink, path, "", 0, 0, "", 0});
  return status;
}

bool CrashHost::Rename(const std::string& from, const std::string& to) {
  Called("Rename " + from + " to " + to);
  const bool renamed = live_.Rename(from, to);
  if (renamed) Log({Event::Kind::kRename, from, to, 0, 0, "", 0});
  return renamed;
}

int32_t CrashHost::Remove(const std::string& path) {
  Called("Remove " + path);
  const int32_t status = live_.Remove(path);
  if (status == kOk) Log({Event::Kind::kUnlink, path, "", 0, 0, "", 0});
  return status;
}

int32_t CrashHost::Persist(const std::string& path, bool whole_file_system) {
  Called("Persist " + path + (whole_file_system ? " (all)" : ""));
  const uint64_t inode = InodeOf(path);
  const int32_t status = live_.Persist(path, whole_file_system);
  if (status != kOk) return status;
  // The commit covers all metadata logged so far, whatever the path. It shares its call number
  // with the sync after it, so no crash point falls between the two. A folder has inode 0 and gets
  // the commit without a sync, unless the whole file system is synced.
  Log({Event::Kind::kCommit, path, "", 0, 0, "", 0});
  if (whole_file_system) {
    Log({Event::Kind::kSyncAll, path, "", 0, 0, "", 0});
  } else if (inode != 0) {
    Log({Event::Kind::kSync, path, "", inode, 0, "", 0});
  }
  return status;
}

int64_t CrashHost::LargestFile(const std::string& dir) {
  Called("LargestFile " + dir);
  return live_.LargestFile(dir);
}

void CrashHost::RemovePartialFromSignal() {
  Called("RemovePartialFromSignal");
  const std::optional<std::string> partial = live_.partial();
  // The live call returns nothing, so a removal is told by the file being there before and gone
  // after. The path is fetched beforehand, and `there` also guards the later use of the optional.
  const bool there = partial && InodeOf(*partial) != 0;
  live_.RemovePartialFromSignal();
  if (there && InodeOf(*partial) == 0) Log({Event::Kind::kUnlink, *partial, "", 0, 0, "", 0});
}

void CrashHost::GiveBackReserveFromSignal() {
  Called("GiveBackReserveFromSignal");
  live_.GiveBackReserveFromSignal();
}

}  // namespace splix
