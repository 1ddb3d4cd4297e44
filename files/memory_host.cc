/*
 * Keeps a tree of folders whose entries share ownership of the files, so that a file lives on
 * while a name, a channel or the kept Query holds it. Walk resolves paths, and Parent splits off
 * the last name for calls that add or take away an entry. Open ties a file to a channel, and reads
 * and writes then reach it without looking up the path again. Changes take their times from one
 * counter, clock_, so a later change has a larger number. Query leaves its file in kept_, which
 * the next Open uses or drops.
 */
#include "files/memory_host.h"

#include <algorithm>
#include <utility>

#include "files/status.h"

namespace splix {
namespace {

// One device for the whole tree, so two identities differ by their inode alone.
constexpr uint64_t kDevice = 1;
constexpr char kCtrlZ = 26;

// The parts of `path` between its separators.
std::vector<std::string_view> Parts(std::string_view path) {
  // The views point into the text of `path`, which must outlive them. Empty parts are skipped:
  // "/a//b/" gives "a" and "b", the same as "a/b".
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

// Names that are hard links point to one File, so bytes, inode and times are the same through each
// of them.
struct MemoryHost::File {
  uint64_t inode = 0;
  std::string bytes;
  int64_t modified = 0;
  int64_t changed = 0;  // moves with `modified`, and with each new or lost name
};

// The transparent comparison lets Walk look up a string_view without building a string, and the
// map's order is the order in which List and Names give the entries.
struct MemoryHost::Folder {
  uint64_t inode = 0;
  int64_t changed = 0;
  std::map<std::string, Node, std::less<>> entries;
};

MemoryHost::MemoryHost() : root_(std::make_shared<Folder>()) {
  // Counting up before use keeps 0 from being the inode of anything in the tree.
  root_->inode = ++inodes_;
}

MemoryHost::~MemoryHost() = default;

// Follows the parts from the root, so "" and "/" both lead to the root. A folder does not know its
// parent; the trail of folders passed through is what ".." steps back along. On an error `node`
// holds the last entry reached, not a result.
PathError MemoryHost::Walk(std::string_view path, Node* node) const {
  std::vector<std::shared_ptr<Folder>> trail = {root_};
  *node = Node{nullptr, root_};
  for (const std::string_view part : Parts(path)) {
    // A file can only be the last part: with a file "a", even "a/." and "a/.." fail here.
    if (node->folder == nullptr) return PathError::kNotFolder;
    if (part == ".") continue;
    if (part == "..") {
      // The root stays on the trail, so ".." at the root leads to the root again.
      if (trail.size() > 1) trail.pop_back();
      *node = Node{nullptr, trail.back()};
      continue;
    }
    const auto found = trail.back()->entries.find(part);
    if (found == trail.back()->entries.end()) return PathError::kNoEntry;
    *node = found->second;
    if (node->folder != nullptr) trail.push_back(node->folder);
  }
  // A closing slash asks for a folder, though Parts drops it: "a/" fails when "a" is a file.
  if (!path.empty() && path.back() == '/' && node->folder == nullptr) return PathError::kNotFolder;
  return PathError::kNone;
}

// Needs the folder to exist but not the name in it, so it serves both for making an entry and for
// finding one. The name is what remains of `path` after the part FolderOf returns.
PathError MemoryHost::Parent(std::string_view path, std::shared_ptr<Folder>* folder,
                             std::string* name) const {
  Node node;
  const std::string_view dir = FolderOf(path);
  const PathError err = Walk(dir, &node);
  if (err != PathError::kNone) return err;
  if (node.folder == nullptr) return PathError::kNotFolder;
  *folder = node.folder;
  *name = path.substr(dir.size());
  // These are no entries of the map, so nothing can be made, renamed or removed under them.
  if (name->empty() || *name == "." || *name == "..") return PathError::kOther;
  return PathError::kNone;
}

void MemoryHost::Changed(Folder* folder) {
  folder->changed = ++clock_;
}

// Works down from the root, making what is missing. When a file is in the way, the folders made
// before it was met stay.
bool MemoryHost::MakeFolder(std::string_view dir) {
  std::shared_ptr<Folder> folder = root_;
  for (const std::string_view part : Parts(dir)) {
    // The lookup adds an empty node for a new name; with neither file nor folder set, it is filled
    // below.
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

bool MemoryHost::Put(std::string_view path, std::string_view content) {
  if (!MakeFolder(FolderOf(path))) return false;
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Parent(path, &folder, &name) != PathError::kNone) return false;
  Node& node = folder->entries[name];
  if (node.folder != nullptr) return false;
  // An existing file keeps its inode and its File object, so its other names and the channels open
  // on it see the new bytes. The folder's stamp moves only for a new name.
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

// Only files can be linked, and a name already taken is left as it was.
bool MemoryHost::Link(std::string_view existing, std::string_view path) {
  Node node;
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Walk(existing, &node) != PathError::kNone || node.file == nullptr) return false;
  if (Parent(path, &folder, &name) != PathError::kNone) return false;
  // Copying the node copies the pointer to the File, not its bytes.
  if (!folder->entries.emplace(name, node).second) return false;
  node.file->changed = ++clock_;
  Changed(folder.get());
  return true;
}

// Leaves kept_ alone, as Put and Link do: an Open right after a Query of this path still gets the
// file measured, even though its name is gone.
bool MemoryHost::Delete(std::string_view path) {
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Parent(path, &folder, &name) != PathError::kNone || folder->entries.erase(name) == 0) {
    return false;
  }
  Changed(folder.get());
  return true;
}

std::optional<std::string> MemoryHost::Get(std::string_view path) const {
  Node node;
  if (Walk(path, &node) != PathError::kNone || node.file == nullptr) return std::nullopt;
  return node.file->bytes;
}

std::vector<std::string> MemoryHost::Names(std::string_view dir) const {
  std::vector<std::string> names;
  Node node;
  if (Walk(dir, &node) != PathError::kNone || node.folder == nullptr) return names;
  for (const auto& [name, entry] : node.folder->entries) names.push_back(name);
  return names;
}

// The path is the one given to Open; a later Rename does not change it.
std::optional<std::string> MemoryHost::partial() const {
  if (partial_ < 0 || !channels_[partial_]) return std::nullopt;
  return channels_[partial_]->path;
}

PathError MemoryHost::Entry(const std::string& path, FileId* id) {
  Node node;
  const PathError err = Walk(path, &node);
  if (err != PathError::kNone) return err;
  if (id != nullptr) *id = FileId{kDevice, node.file ? node.file->inode : node.folder->inode};
  return PathError::kNone;
}

// The one counter value fills both time fields of the stamp, since a folder here has a single time
// of change.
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
  // Counted only once the folder is known to be there, so failed calls do not show in lists().
  ++lists_;
  Node node;
  // Stamp has just walked the same path, so this finds the folder again. `each` runs while the map
  // is being read and must not take away the entry it is given.
  Walk(dir, &node);
  for (const auto& [name, entry] : node.folder->entries) each(name);
  // Every change moves the clock on, so no change can hide behind a stamp.
  read->complete = true;
  read->settled = true;
  return PathError::kNone;
}

int32_t MemoryHost::Query(const std::string& path, FileInfo* info) {
  // Dropped first, so that a Query that fails or finds a folder leaves nothing for the next Open.
  kept_.reset();
  Node node;
  const PathError err = Walk(path, &node);
  if (err != PathError::kNone) return QueryStatus(err);
  if (node.file == nullptr) return kOk;
  info->exists = true;
  info->size = static_cast<int64_t>(node.file->bytes.size());
  info->id = FileId{kDevice, node.file->inode};
  info->modified = node.file->modified;
  info->changed = node.file->changed;
  kept_ = Kept{path, node.file};
  return kOk;
}

// An existing file comes from the kept Query when the path is spelled the same, otherwise from a
// fresh Walk. The channel is filled in only at the end, so a failed Open leaves it closed.
int32_t MemoryHost::Open(int channel, const std::string& path, Disposition disposition,
                         Access access) {
  // Taken out before any check: whatever this Open does, even when it is refused, a later one
  // cannot use the same Query.
  std::optional<Kept> kept = std::move(kept_);
  kept_.reset();
  if (channel < 0 || channel >= kChannels || channels_[channel]) return kInvalidRequest;
  Channel c;
  c.path = path;
  c.access = access;
  if (disposition == Disposition::kNew) {
    std::shared_ptr<Folder> folder;
    std::string name;
    const PathError err = Parent(path, &folder, &name);
    // Every creation uses up a mark of the next one.
    const bool partial = partial_next_ == channel;
    partial_next_ = -1;
    if (err != PathError::kNone) return OpenNewStatus(err);
    // Looking up a missing name adds an empty node, which the next lines fill; a node with a file
    // or folder means that the name is taken.
    Node& node = folder->entries[name];
    if (node.file != nullptr || node.folder != nullptr) return kAlreadyExists;
    node.file = std::make_shared<File>();
    node.file->inode = ++inodes_;
    node.file->modified = ++clock_;
    node.file->changed = clock_;
    Changed(folder.get());
    c.file = node.file;
    if (partial) partial_ = channel;
  } else if (kept && kept->path == path) {
    c.file = kept->file;  // the very file the Query measured
  } else {
    Node node;
    const PathError err = Walk(path, &node);
    if (err != PathError::kNone) return OpenExistingStatus(err);
    if (node.file == nullptr) return kNotFound;
    c.file = node.file;
  }
  // Only new files are written.
  c.writable = disposition == Disposition::kNew;
  channels_[channel] = std::move(c);
  return kOk;
}

// Gives null for a channel out of range, closed or opened with the other access, so that byte
// calls and line calls cannot be mixed on one channel.
MemoryHost::Channel* MemoryHost::OpenChannel(int channel, Access access) {
  if (channel < 0 || channel >= kChannels || !channels_[channel]) return nullptr;
  Channel* c = &*channels_[channel];
  return c->access == access ? c : nullptr;
}

// Size, identity and times come from the file held, even if its name is gone. The folder comes
// from walking the path as it is now and keeps its default identity when that fails.
int32_t MemoryHost::Identify(int channel, FileInfo* info) {
  *info = FileInfo{};
  if (channel < 0 || channel >= kChannels || !channels_[channel]) return kInvalidRequest;
  const Channel& c = *channels_[channel];
  info->exists = true;
  info->size = static_cast<int64_t>(c.file->bytes.size());
  info->id = FileId{kDevice, c.file->inode};
  info->modified = c.file->modified;
  info->changed = c.file->changed;
  Node node;
  if (Walk(FolderOf(c.path), &node) == PathError::kNone && node.folder != nullptr) {
    info->folder = FileId{kDevice, node.folder->inode};
  }
  return kOk;
}

int32_t MemoryHost::ReadBytes(int channel, char* dst, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  const std::string& bytes = c->file->bytes;
  const int64_t left = static_cast<int64_t>(bytes.size()) - c->position;
  // With 10 bytes, position 8 and n = 5, left is 2: two bytes are copied and kEndOfData returned.
  // If the file was made shorter than the position, left is negative and nothing is copied.
  // Reading exactly up to the end still gives kOk.
  const int64_t got = std::clamp<int64_t>(left, 0, n);
  std::copy_n(bytes.data() + c->position, got, dst);
  c->position += got;
  return got < n ? kEndOfData : kOk;
}

int32_t MemoryHost::WriteBytes(int channel, const char* src, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  if (!c->writable) return kWriteFailed;
  // Comparing with the room left avoids adding to the position, which could overflow. With
  // largest_ 10, position 8 and n = 5, the room is 2: two bytes are written, the position becomes
  // 10 and kFileTooLarge is returned.
  const bool beyond = n > largest_ - c->position;
  if (beyond) n = static_cast<int32_t>(std::max<int64_t>(0, largest_ - c->position));
  std::string& bytes = c->file->bytes;
  const size_t end = static_cast<size_t>(c->position) + static_cast<size_t>(n);
  if (bytes.size() < end) bytes.resize(end);
  std::copy_n(src, n, bytes.data() + c->position);
  // Comes after n was cut to the room left, so the check covers just the bytes stored.
  if (c->check != nullptr) c->check->Add(src, static_cast<size_t>(n));
  c->position += n;
  c->file->modified = ++clock_;
  c->file->changed = clock_;
  return beyond ? kFileTooLarge : kOk;
}

// The pointer stays in the channel until it closes or another Check replaces it, so `value` must
// live that long; null stops the adding. A channel not open for bytes is passed over with kOk.
int32_t MemoryHost::Check(int channel, CheckValue* value) {
  if (Channel* c = OpenChannel(channel, Access::kBytes)) c->check = value;
  return kOk;
}

int32_t MemoryHost::CopyBytes(int, int, int32_t) {
  return kInvalidRequest;  // the caller moves the bytes itself
}

// Once the end is met, `ended` holds until Rewind, and the position stays on the Ctrl-Z instead of
// passing it.
int MemoryHost::NextTextByte(Channel* c) {
  const std::string& bytes = c->file->bytes;
  if (c->ended || c->position >= static_cast<int64_t>(bytes.size()) ||
      bytes[c->position] == kCtrlZ) {
    c->ended = true;
    return -1;
  }
  // Unsigned, so that a byte 255 is not taken for the -1 of the end.
  return static_cast<unsigned char>(bytes[c->position++]);
}

int32_t MemoryHost::ReadLine(int channel, int32_t width, std::string* field) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr || width < 0) return kInvalidRequest;
  // Counts the attempt, so a read that meets the end of the text adds to Lines too.
  ++c->records;
  return ReadTextLine([this, c] { return NextTextByte(c); }, width, field);
}

int32_t MemoryHost::WriteLine(int channel, std::string_view text) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr) return kInvalidRequest;
  ++c->records;
  if (!c->writable) return kWriteFailed;
  std::string& bytes = c->file->bytes;
  std::string line(text);
  line += "\r\n";
  const bool beyond = static_cast<int64_t>(line.size()) > largest_ - c->position;
  // The line end counts towards the limit and can be cut as well: with largest_ 10 and position 6,
  // "ABC" needs 5 bytes and only "ABC" and the CR are stored.
  if (beyond) line.resize(static_cast<size_t>(std::max<int64_t>(0, largest_ - c->position)));
  const size_t end = static_cast<size_t>(c->position) + line.size();
  if (bytes.size() < end) bytes.resize(end);
  std::copy(line.begin(), line.end(), bytes.begin() + c->position);
  c->position += static_cast<int64_t>(line.size());
  c->file->modified = ++clock_;
  c->file->changed = clock_;
  return beyond ? kFileTooLarge : kOk;
}

int32_t MemoryHost::Rewind(int channel) {
  if (channel < 0 || channel >= kChannels || !channels_[channel]) return kInvalidRequest;
  Channel& c = *channels_[channel];
  c.position = 0;
  c.ended = false;
  c.records = 0;
  return kOk;
}

// A closed channel is marked for the new file it opens next; an open one is marked at once. Any
// other number, 0 included, clears the present mark but leaves one waiting in partial_next_.
void MemoryHost::SetPartial(int channel) {
  if (channel > 0 && channel < kChannels && !channels_[channel]) {
    partial_next_ = channel;
  } else {
    partial_ = channel > 0 && channel < kChannels ? channel : -1;
  }
}

int32_t MemoryHost::Lines(int channel) {
  return channel >= 0 && channel < kChannels && channels_[channel] ? channels_[channel]->records
                                                                   : 0;
}

int32_t MemoryHost::Close(int channel, bool remove, bool* removed) {
  *removed = false;
  if (channel < 0 || channel >= kChannels || !channels_[channel]) return kOk;
  // Moved out before the slot is emptied: the channel is free at once, while the file stays alive
  // for the comparison below.
  const Channel c = std::move(*channels_[channel]);
  channels_[channel].reset();
  // A file closed without removal is no longer partial, so the mark goes in both cases.
  if (partial_ == channel) partial_ = -1;
  if (!remove) return kOk;
  kept_.reset();
  // Only the file the channel holds, never another that took its name.
  std::shared_ptr<Folder> folder;
  std::string name;
  if (Parent(c.path, &folder, &name) != PathError::kNone) return kCannotDelete;
  const auto named = folder->entries.find(name);
  // Compares the File objects, not the names: if the file was deleted and another put under its
  // path, that one stays and kCannotDelete is returned.
  if (named == folder->entries.end() || named->second.file != c.file) return kCannotDelete;
  folder->entries.erase(named);
  Changed(folder.get());
  *removed = true;
  return kOk;
}

// Never replaces an entry: a name already taken at `to`, which includes renaming an entry to
// itself, gives false with the tree unchanged.
bool MemoryHost::Rename(const std::string& from, const std::string& to) {
  kept_.reset();
  std::shared_ptr<Folder> source, target;
  std::string from_name, to_name;
  if (Parent(from, &source, &from_name) != PathError::kNone) return false;
  if (Parent(to, &target, &to_name) != PathError::kNone) return false;
  const auto found = source->entries.find(from_name);
  if (found == source->entries.end() || target->entries.count(to_name) != 0) return false;
  // Copied before the erase, which ends the life of the entry that `found` points to.
  Node node = found->second;
  if (node.file != nullptr) node.file->changed = ++clock_;
  source->entries.erase(found);
  target->entries.emplace(to_name, std::move(node));
  Changed(source.get());
  Changed(target.get());
  return true;
}

// Takes away the name alone; channels open on the file go on using it. Folders are refused, even
// empty ones.
int32_t MemoryHost::Remove(const std::string& path) {
  kept_.reset();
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

// There is no disk to write to, so success only means that the path leads to something.
int32_t MemoryHost::Persist(const std::string& path, bool) {
  Node node;
  const PathError err = Walk(path, &node);
  return err == PathError::kNone ? kOk : OpenExistingStatus(err);
}

void MemoryHost::RemovePartialFromSignal() {
  // Goes by the path of the marked channel, which stays open and marked.
  if (const std::optional<std::string> path = partial()) Delete(*path);
}

}  // namespace splix
