/*
 * Keeps a tree of files and folders in memory and answers a host's file calls from it. A path is
 * resolved by Walk, or by Parent when a name is to be added or taken away, and leads to a Node
 * that shares its File or Folder. Create and Find wrap that File in an Open, so handles and names
 * work on the same bytes. One clock stamps changes and one counter numbers files and folders,
 * which makes both predictable for a caller that compares them. Create, MarkPartial and MarkMade
 * note path and inode for RemovePartialFromSignal to use later.
 */
#include "testing/memory_host.h"

#include <algorithm>
#include <utility>

#include "files/status.h"

namespace splix {
namespace {

// Ids of files and folders all carry this device, so the inode alone tells two of them apart.
constexpr uint64_t kDevice = 1;

// The parts of `path` between its separators.
std::vector<std::string_view> Parts(std::string_view path) {
  // The views point into the caller's path, which must outlive them. Empty parts are dropped:
  // "/a//b/" gives "a" and "b", and both "" and "/" give nothing, which Walk takes as the root.
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    // Needed before the step below: npos + 1 wraps to 0, so nothing would be removed and the loop
    // would not end.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

// Held by shared pointer from every name linked to it and from open handles, so the bytes outlive
// the last name while a handle is open.
struct MemoryHost::File {
  uint64_t inode = 0;
  std::string bytes;
  int64_t modified = 0;
  int64_t changed = 0;  // moves with `modified`, and with each new or lost name
  int32_t mode = 0644;
};

// The map is sorted, so listings come in name order, and std::less<> lets Walk look up a
// string_view without building a string.
struct MemoryHost::Folder {
  uint64_t inode = 0;
  int64_t changed = 0;
  std::map<std::string, Node, std::less<>> entries;
};

MemoryHost::MemoryHost() : root_(std::make_shared<Folder>()) {
  root_->inode = ++inodes_;
}

MemoryHost::~MemoryHost() = default;

// Follows the path from the root, keeping the folders passed in a trail so that ".." can step
// back. On success the node holds either a file or a folder; on failure it may hold the last place
// reached, so callers must check the result first.
PathError MemoryHost::Walk(std::string_view path, Node* node) const {
  std::vector<std::shared_ptr<Folder>> trail = {root_};
  *node = Node{nullptr, root_};
  for (const std::string_view part : Parts(path)) {
    // A file may only be the last part: with a file at "a", both "a/b" and "a/.." end here.
    if (node->folder == nullptr) return PathError::kNotFolder;
    if (part == ".") continue;
    if (part == "..") {
      // The root stays on the trail, so ".." at the top leads to the root itself.
      if (trail.size() > 1) trail.pop_back();
      *node = Node{nullptr, trail.back()};
      continue;
    }
    const auto found = trail.back()->entries.find(part);
    if (found == trail.back()->entries.end()) return PathError::kNoEntry;
    *node = found->second;
    if (node->folder != nullptr) trail.push_back(node->folder);
  }
  // A trailing separator asks for a folder, and Parts has dropped it, so "a/" with a file at "a"
  // must be refused here.
  if (!path.empty() && path.back() == '/' && node->folder == nullptr) return PathError::kNotFolder;
  return PathError::kNone;
}

// Resolves the folder that holds the last name, without asking whether that name exists. The name
// is whatever follows the prefix FolderOf returns.
PathError MemoryHost::Parent(std::string_view path, std::shared_ptr<Folder>* folder,
                             std::string* name) const {
  Node node;
  const std::string_view dir = FolderOf(path);
  const PathError err = Walk(dir, &node);
  if (err != PathError::kNone) return err;
  if (node.folder == nullptr) return PathError::kNotFolder;
  *folder = node.folder;
  *name = path.substr(dir.size());
  // These names can't stand for an entry to add, rename or erase.
  if (name->empty() || *name == "." || *name == "..") return PathError::kOther;
  return PathError::kNone;
}

// The clock moves on with each call, so two changes to a folder never leave the same stamp.
void MemoryHost::Changed(Folder* folder) {
  folder->changed = ++clock_;
}

// Makes the missing folders along the way and accepts those already there. When a file is in the
// way it returns false, but the folders made before it stay.
bool MemoryHost::MakeFolder(std::string_view dir) {
  std::shared_ptr<Folder> folder = root_;
  for (const std::string_view part : Parts(dir)) {
    // Indexing adds an empty node for a new name; it is filled below before anything else can see
    // it.
    Node& node = folder->entries[std::string(part)];
    if (node.file != nullptr) return false;
    if (node.folder == nullptr) {
      node.folder = std::make_shared<Folder>();
      node.folder->inode = ++inodes_;
      Changed(folder.get());
    }
    folder = node.folder;
  }
  return true;
}

// Creates the file with its folders, or replaces the bytes of one already there. A replaced file
// keeps its inode and mode, so its other links and open handles see the new content, and the
// folder's stamp stays as it was because no name was added.
bool MemoryHost::Put(std::string_view path, std::string_view content) {
  if (!MakeFolder(FolderOf(path))) return false;
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Parent(path, &folder, &name) != PathError::kNone) return false;
  Node& node = folder->entries[name];
  if (node.folder != nullptr) return false;
  if (node.file == nullptr) {
    node.file = std::make_shared<File>();
    node.file->inode = ++inodes_;
    Changed(folder.get());
  }
  node.file->bytes = content;
  node.file->modified = ++clock_;
  node.file->changed = clock_;
  return true;
}

// Swaps the bytes while size, inode and both times stay the same, so the change shows only to
// someone who reads the content. Content of another length is refused, as the size would give it
// away.
bool MemoryHost::Overwrite(std::string_view path, std::string_view content) {
  Node node;
  if (Walk(path, &node) != PathError::kNone || node.file == nullptr) return false;
  if (node.file->bytes.size() != content.size()) return false;
  node.file->bytes = content;
  return true;
}

// Copies the node, so both names share one File and one inode. Folders can't be linked, and a name
// already taken is left alone. Only `changed` moves on the file, since its bytes are the same.
bool MemoryHost::Link(std::string_view existing, std::string_view path) {
  Node node;
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Walk(existing, &node) != PathError::kNone || node.file == nullptr) return false;
  if (Parent(path, &folder, &name) != PathError::kNone) return false;
  if (!folder->entries.emplace(name, node).second) return false;
  node.file->changed = ++clock_;
  Changed(folder.get());
  return true;
}

// Takes away a file or a folder, the latter with all it holds; Remove, in contrast, refuses
// folders.
bool MemoryHost::Delete(std::string_view path) {
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Parent(path, &folder, &name) != PathError::kNone || folder->entries.erase(name) == 0) {
    return false;
  }
  Changed(folder.get());
  return true;
}

// An empty file gives an empty string; nullopt means there is no file at the path.
std::optional<std::string> MemoryHost::Get(std::string_view path) const {
  Node node;
  if (Walk(path, &node) != PathError::kNone || node.file == nullptr) return std::nullopt;
  return node.file->bytes;
}

bool MemoryHost::SetMode(std::string_view path, int32_t mode) {
  Node node;
  if (Walk(path, &node) != PathError::kNone || node.file == nullptr) return false;
  node.file->mode = mode;
  node.file->changed = ++clock_;
  return true;
}

std::optional<int32_t> MemoryHost::Mode(std::string_view path) const {
  Node node;
  if (Walk(path, &node) != PathError::kNone || node.file == nullptr) return std::nullopt;
  return node.file->mode;
}

std::vector<std::string> MemoryHost::Names(std::string_view dir) const {
  std::vector<std::string> names;
  Node node;
  if (Walk(dir, &node) != PathError::kNone || node.folder == nullptr) return names;
  for (const auto& [name, entry] : node.folder->entries) names.push_back(name);
  return names;
}

std::optional<std::string> MemoryHost::partial() const {
  return partial_;
}

// A file open on the host in memory.
class MemoryHost::Open : public HostFile {
 public:
  // The path is kept as it was at opening and doesn't follow a later Rename, while the file
  // pointer stays with the same file.
  Open(MemoryHost* host, std::string path, std::shared_ptr<File> file, bool writable)
      : host_(host), path_(std::move(path)), file_(std::move(file)), writable_(writable) {}

  const std::string& path() const { return path_; }
  const std::shared_ptr<File>& file() const { return file_; }

  int32_t ReadAt(int64_t at, char* dst, int32_t n) override {
    const std::string& bytes = file_->bytes;
    // Cuts the read to what is left: of 10 bytes, 4 asked for at 8 give 2, and at 10 give 0, which
    // is how the end shows.
    const int64_t got = std::clamp<int64_t>(static_cast<int64_t>(bytes.size()) - at, 0, n);
    std::copy_n(bytes.data() + at, got, dst);
    return static_cast<int32_t>(got);
  }

  int32_t WriteAt(int64_t at, const char* src, int32_t n, int32_t* done) override {
    *done = 0;
    if (!writable_) return kWriteFailed;
    // Compared by subtraction, so a large offset plus n can't overflow. With a limit of 100, 20
    // bytes at 90 are cut to 10: those are written and counted in `done`, and the call still
    // returns kFileTooLarge.
    const bool beyond = n > host_->largest_ - at;
    if (beyond) n = static_cast<int32_t>(std::max<int64_t>(0, host_->largest_ - at));
    std::string& bytes = file_->bytes;
    const size_t end = static_cast<size_t>(at) + static_cast<size_t>(n);
    // Grows the file only when the write passes its end; a gap before `at` is filled with zero
    // bytes.
    if (bytes.size() < end) bytes.resize(end);
    std::copy_n(src, n, bytes.data() + at);
    file_->modified = ++host_->clock_;
    file_->changed = host_->clock_;
    *done = n;
    return beyond ? kFileTooLarge : kOk;
  }

  int32_t Identify(FileInfo* info) override {
    info->exists = true;
    info->size = static_cast<int64_t>(file_->bytes.size());
    info->id = FileId{kDevice, file_->inode};
    info->modified = file_->modified;
    info->changed = file_->changed;
    info->mode = file_->mode;
    Node node;
    // The folder is looked up anew by path, so it is the one there now; if the path no longer
    // leads to a folder, the field keeps the caller's value.
    if (host_->Walk(FolderOf(path_), &node) == PathError::kNone && node.folder != nullptr) {
      info->folder = FileId{kDevice, node.folder->inode};
    }
    return kOk;
  }

  int32_t NarrowPermissions(int32_t mode) override {
    // Can only take bits away: 0644 narrowed by 0600 gives 0600, and 0600 narrowed by 0644 stays
    // 0600.
    file_->mode &= mode;
    file_->changed = ++host_->clock_;
    return kOk;
  }

  int32_t Close() override { return kOk; }

  // Copies up to `wanted` bytes, of which `n` are the least that counts as success. With n 4 and
  // wanted 10, a source with 6 left moves 6 and returns kOk; with 3 left it moves 3 and returns
  // kEndOfData. `from` must be an Open of this kind, as the cast isn't checked.
  int32_t CopyFrom(HostFile* from, int64_t from_at, int64_t at, int32_t n, int64_t wanted,
                   CheckValue* check, int64_t* moved) override {
    *moved = 0;
    if (!host_->copies_ || !writable_) return kInvalidRequest;
    ++host_->copy_calls_;
    const std::string& source = static_cast<Open*>(from)->file_->bytes;
    const int64_t there =
        std::clamp<int64_t>(static_cast<int64_t>(source.size()) - from_at, 0, wanted);
    // A copy of its own, because WriteAt may resize the target, which can be the same file as the
    // source.
    const std::string bytes =
        source.substr(static_cast<size_t>(from_at), static_cast<size_t>(there));
    int32_t done = 0;
    const int32_t status = WriteAt(at, bytes.data(), static_cast<int32_t>(there), &done);
    // Takes in just the bytes written, so the check value agrees with `moved` even when the size
    // limit cut the write short.
    if (check != nullptr) check->Add(bytes.data(), static_cast<size_t>(done));
    *moved = done;
    if (status != kOk) return status;
    return done >= n ? kOk : kEndOfData;
  }

  bool CutAt(int64_t end) override {
    // Only shortens. A file already at or below `end` keeps its times and isn't counted as a cut.
    if (static_cast<int64_t>(file_->bytes.size()) > end) {
      ++host_->cut_backs_;
      file_->bytes.resize(static_cast<size_t>(end));
      file_->modified = ++host_->clock_;
      file_->changed = host_->clock_;
    }
    return true;
  }

 private:
  MemoryHost* host_;
  std::string path_;
  std::shared_ptr<File> file_;
  bool writable_;  // a new file: only those are written
};

PathError MemoryHost::Entry(const std::string& path, FileId* id) {
  Node node;
  const PathError err = Walk(path, &node);
  if (err != PathError::kNone) return err;
  // Files and folders draw inodes from one counter, so their ids can't clash. A null `id` asks
  // only whether the entry exists.
  if (id != nullptr) *id = FileId{kDevice, node.file ? node.file->inode : node.folder->inode};
  return PathError::kNone;
}

// The stamp moves when names come or go in this folder, not when the bytes of a file in it change.
PathError MemoryHost::Stamp(const std::string& dir, FolderStamp* stamp) {
  Node node;
  const PathError err = Walk(dir, &node);
  if (err != PathError::kNone) return err;
  if (node.folder == nullptr) return PathError::kNotFolder;
  const Folder& folder = *node.folder;
  *stamp = FolderStamp{kDevice, folder.inode, folder.changed, folder.changed,
                       static_cast<int64_t>(folder.entries.size())};
  return PathError::kNone;
}

PathError MemoryHost::List(const std::string& dir,
                           const std::function<void(std::string_view)>& each, FolderRead* read) {
  *read = FolderRead{};
  const PathError err = Stamp(dir, &read->stamp);
  if (err != PathError::kNone) return err;
  ++lists_;
  Node node;
  // The result needs no check, as Stamp has just walked the same path to a folder. `each` runs
  // over the live map, so it must not erase entries of this folder.
  Walk(dir, &node);
  for (const auto& [name, entry] : node.folder->entries) each(name);
  // Every change moves the clock on, so no change can hide behind a stamp.
  read->complete = true;
  read->settled = true;
  return PathError::kNone;
}

// A folder gives kNone with a null file and an untouched `info`, so callers must look at `file` as
// well as the result. The handle given out is read-only.
PathError MemoryHost::Find(const std::string& path, FileInfo* info,
                           std::unique_ptr<HostFile>* file) {
  file->reset();
  Node node;
  const PathError err = Walk(path, &node);
  if (err != PathError::kNone || node.file == nullptr) return err;
  auto open = std::make_unique<Open>(this, path, node.file, false);
  FileInfo found;
  open->Identify(&found);
  info->exists = true;
  info->size = found.size;
  info->id = found.id;
  info->modified = found.modified;
  info->changed = found.changed;
  info->mode = found.mode;
  *file = std::move(open);
  return PathError::kNone;
}

int32_t MemoryHost::Query(const std::string& path, FileInfo* info,
                          std::unique_ptr<HostFile>* file) {
  return QueryStatus(Find(path, info, file));
}

int32_t MemoryHost::OpenExisting(const std::string& path, FileInfo* info,
                                 std::unique_ptr<HostFile>* file) {
  const PathError err = Find(path, info, file);
  if (err != PathError::kNone) return OpenExistingStatus(err);
  // A null file here means the path leads to a folder, which counts as not found for opening.
  return *file == nullptr ? kNotFound : kOk;
}

// Makes a new file and refuses a name already in use, be it a file or a folder. This is the one
// place that gives out a writable handle.
int32_t MemoryHost::Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) {
  std::shared_ptr<Folder> folder;
  std::string name;
  const PathError err = Parent(path, &folder, &name);
  if (err != PathError::kNone) return OpenNewStatus(err);
  Node& node = folder->entries[name];
  if (node.file != nullptr || node.folder != nullptr) return kAlreadyExists;
  node.file = std::make_shared<File>();
  node.file->inode = ++inodes_;
  node.file->modified = ++clock_;
  node.file->changed = clock_;
  Changed(folder.get());
  *file = std::make_unique<Open>(this, path, node.file, true);
  if (partial) {
    partial_ = path;
    partial_inode_ = node.file->inode;
  }
  return kOk;
}

// Notes the inode along with the path, so that a later cleanup can tell this file from another
// under the same name. Null drops the mark.
void MemoryHost::MarkPartial(HostFile* file) {
  if (file == nullptr) {
    partial_.reset();
  } else {
    partial_ = static_cast<Open*>(file)->path();
    partial_inode_ = static_cast<Open*>(file)->file()->inode;
  }
}

int32_t MemoryHost::RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) {
  *removed = false;
  const Open& open = static_cast<const Open&>(*file);
  // Only the file the channel holds, never another that took its name.
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Parent(open.path(), &folder, &name) != PathError::kNone) return kCannotDelete;
  const auto named = folder->entries.find(name);
  // Compares the File itself, not the name. A folder now under that name has a null file and so
  // fails too.
  if (named == folder->entries.end() || named->second.file != open.file()) return kCannotDelete;
  folder->entries.erase(named);
  Changed(folder.get());
  *removed = true;
  return kOk;
}

// Moves the node without replacing anything: a target name that exists is refused, even when it
// equals the source. The file keeps its inode, bytes and `modified`.
bool MemoryHost::Rename(const std::string& from, const std::string& to) {
  std::shared_ptr<Folder> source, target;
  std::string from_name, to_name;
  if (Parent(from, &source, &from_name) != PathError::kNone) return false;
  if (Parent(to, &target, &to_name) != PathError::kNone) return false;
  const auto found = source->entries.find(from_name);
  if (found == source->entries.end() || target->entries.count(to_name) != 0) return false;
  // Copied before the erase, which would otherwise drop the last hold on the file or folder.
  Node node = found->second;
  if (node.file != nullptr) node.file->changed = ++clock_;
  source->entries.erase(found);
  target->entries.emplace(to_name, std::move(node));
  Changed(source.get());
  Changed(target.get());
  return true;
}

int32_t MemoryHost::Remove(const std::string& path) {
  std::shared_ptr<Folder> folder;
  std::string name;
  const PathError err = Parent(path, &folder, &name);
  if (err != PathError::kNone) return RemoveStatus(err);
  const auto found = folder->entries.find(name);
  if (found == folder->entries.end()) return RemoveStatus(PathError::kNoEntry);
  if (found->second.folder != nullptr) return kCannotDelete;
  folder->entries.erase(found);
  Changed(folder.get());
  return kOk;
}

// Memory has nothing to flush, so this only reports whether the path still leads somewhere.
int32_t MemoryHost::Persist(const std::string& path, bool) {
  Node node;
  const PathError err = Walk(path, &node);
  return err == PathError::kNone ? kOk : OpenExistingStatus(err);
}

void MemoryHost::MarkMade(HostFile* file) {
  // Past kMostMade the file goes unmarked without notice, and RemovePartialFromSignal won't remove
  // it on that account.
  if (made_.size() < kMostMade) {
    made_.emplace_back(static_cast<Open*>(file)->path(), static_cast<Open*>(file)->file()->inode);
  }
}

void MemoryHost::RemovePartialFromSignal() {
  // Only while the name leads to the file marked, as the real hosts do.
  const auto remove = [this](const std::string& path, uint64_t inode) {
    Node node;
    if (Walk(path, &node) == PathError::kNone && node.file != nullptr &&
        node.file->inode == inode) {
      Delete(path);
    }
  };
  // The marks stay set afterwards. Calling again does no harm to a new file under an old name,
  // since new files get a fresh inode.
  if (partial_) remove(*partial_, partial_inode_);
  for (const auto& [path, inode] : made_) remove(path, inode);
}

}  // namespace splix
