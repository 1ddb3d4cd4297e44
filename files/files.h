// The file services: every file the program touches is reached through the
// Files interface, by channel number, and every operation returns a status.
// Names are DOS-style (upper case, `\` paths, optional trailing dot); how
// they map onto the plain paths of the host (host.h) is the business of the
// name layer (named_files.h).
// On a host that tells letter case apart, a name matches every entry that
// differs from it only in the case of ASCII letters: the entry spelled as the
// program spells its own new files (SetSpelling) when there is one, otherwise
// the only one. Where several different files match and none is spelled so,
// the name is ambiguous: it is taken, but no file is opened, removed or
// renamed under it (kAmbiguous).
#ifndef SPLIX_FILES_FILES_H_
#define SPLIX_FILES_FILES_H_

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/check_value.h"
#include "files/status.h"

namespace splix {

// The largest file where the host tells of no limit.
constexpr int64_t kNoSizeLimit = INT64_MAX;

enum class Disposition { kExisting, kNew };
enum class Access { kBytes, kText };

// Which file a name leads to on the host: the same value for the same file,
// whatever name it is reached by.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

// FileInfo::mode where the host keeps no permission bits.
constexpr int32_t kNoMode = -1;

// Result of a query by name, or of Identify.
struct FileInfo {
  bool exists = false;
  // Several different files match the name in letter case other than the
  // program's own spelling; `exists` is set, nothing else.
  bool ambiguous = false;
  // Only set when the file exists and the name is not ambiguous:
  int64_t size = 0;
  FileId id;
  FileId folder;         // the directory that holds it; only from Identify
  int64_t modified = 0;  // time of the last change of its bytes, in ns
  // Time of the last change of its bytes, its attributes or its names, in ns:
  // the host sets it, and nobody can set it back.
  int64_t changed = 0;
  int32_t next_record = 1;  // records begun on an open channel of that name, plus 1
  // Its permission bits for the owner, the group and others (0777 at most);
  // kNoMode where the host keeps none.
  int32_t mode = kNoMode;
  // Query only: the name leads to something that is no file to read (a
  // folder, a file that cannot be opened); `exists` stays unset.
  bool unreadable = false;
};

// What became of a file since `then` was taken, by what a query or
// Identify tells of it `now`.
enum class Since { kSame, kGone, kReplaced, kChanged };
inline Since Compare(const FileInfo& then, const FileInfo& now) {
  if (!now.exists) return Since::kGone;
  if (now.ambiguous || !(now.id == then.id)) return Since::kReplaced;
  if (now.size != then.size || now.modified != then.modified || now.changed != then.changed) {
    return Since::kChanged;
  }
  return Since::kSame;
}

// A rename moves a file's change time: *written, a file as it was written,
// takes the change time `now` tells of it under its new name, when `now` is
// still that file with its bytes as they were.
inline void TakeRenamedChange(const FileInfo& now, FileInfo* written) {
  if (now.exists && !now.ambiguous && now.id == written->id && now.size == written->size &&
      now.modified == written->modified) {
    written->changed = now.changed;
  }
}

class Files {
 public:
  virtual ~Files() = default;

  // Tells whether `name` is a regular file that can be opened for reading now,
  // its size and its next-record number. Fails only for an over-long name,
  // too many open files or no memory. An Open of the same name right after
  // it may open the very file the Query measured.
  [[nodiscard]] virtual int32_t Query(std::string_view name, FileInfo* info) = 0;

  // Tells as Query does, but from the look at the name's entry where the
  // host can, without opening the file, and keeps nothing for an Open after
  // it: for a look over many files, each of which is queried again before
  // it is opened.
  [[nodiscard]] virtual int32_t QueryEntry(std::string_view name, FileInfo* info) = 0;

  // Tells whether `name` (with or without a separator at its end) is a
  // folder: info->exists, or info->ambiguous too when several folders match
  // it in letter case. Fails as Query does.
  [[nodiscard]] virtual int32_t QueryFolder(std::string_view name, FileInfo* info) = 0;

  // Opens `channel` on `name`. Existing: the file must exist (it is opened for
  // reading). New: the file must not exist, in any letter case; it is created
  // empty and never replaces anything. A channel that is already open gives
  // 16464 and stays as it was.
  [[nodiscard]] virtual int32_t Open(int channel, std::string_view name, Disposition disposition,
                                     Access access) = 0;

  // The file open on `channel` as it is now: every field but next_record.
  [[nodiscard]] virtual int32_t Identify(int channel, FileInfo* info) = 0;

  // Reads exactly `n` bytes; -1 when fewer remain (then `dst` is unspecified).
  [[nodiscard]] virtual int32_t ReadBytes(int channel, char* dst, int32_t n) = 0;

  // Writes exactly `n` bytes.
  [[nodiscard]] virtual int32_t WriteBytes(int channel, const char* src, int32_t n) = 0;

  // Moves the next `n` bytes of byte channel `from` onto byte channel `to`
  // inside the host, without passing them through the caller's memory, where
  // the host offers that. kOk when all `n` bytes got there; both channels are
  // then `n` bytes further on. Any other status (kEndOfData when `from` ended
  // first) means they did not get there this way: both channels are where
  // they were (bytes may have been written at `to` from there on), and the
  // caller moves them with ReadBytes and WriteBytes, whose statuses tell a
  // failed read from a failed write. A host may move later bytes of `from`
  // ahead in the same call, for the requests that follow; what is not asked
  // for in order is cut off `to` before it is written otherwise and at its
  // Close.
  [[nodiscard]] virtual int32_t CopyBytes(int from, int to, int32_t n) = 0;

  // Tells that the next CopyBytes calls from `from` to `to` ask for `n`
  // bytes in order: a host may move that much ahead of them, and no more.
  // Without it a host may move the rest of the source. Makes no host call.
  virtual void WillCopy(int from, int to, int64_t n) { (void)from, (void)to, (void)n; }

  // Whether CopyBytes(from, to, n) would find its bytes moved ahead already,
  // so that it reaches no host call. Asks nothing of the host.
  virtual bool MovedAhead(int from, int to, int32_t n) {
    (void)from, (void)to, (void)n;
    return false;
  }

  // The name in its folder of the file open on `channel`, as the host spells
  // it; "" when the channel is not open. Makes no host call.
  virtual std::string Spelled(int channel) = 0;

  // The path of the file open on `channel` as the host spells every part of
  // it, with the host's own separators: what a user types to name it again.
  // "" when the channel is not open. Makes no host call.
  virtual std::string SpelledPath(int channel) = 0;

  // Adds every byte written onto byte `channel` from now on, by WriteBytes
  // or CopyBytes, to *value, in the order of the file, until the channel
  // closes or another value (or null) is given; bytes that a copy moves
  // ahead are in it from then on, and are taken out again should they be cut
  // off. Given again, after the caller reset it, it goes on from the
  // channel's position: what was moved ahead beyond that is cut off first.
  // Fails only when that cannot be done (18477).
  [[nodiscard]] virtual int32_t Check(int channel, CheckValue* value) = 0;

  // Takes from the file open on byte `channel` every permission that `mode`
  // (as FileInfo::mode) lacks; kNoMode, or a host that keeps no permission
  // bits, leaves it as it is. 18477 when the host could not change them.
  [[nodiscard]] virtual int32_t NarrowPermissions(int channel, int32_t mode) = 0;

  // Reads the next line as a field of exactly `width` characters, blank padded.
  // A line ends at a CR, whose next byte belongs to the line end, or at an LF.
  // -1 at the end of the text, together with the characters of a last line
  // that has no line end (or all blanks).
  [[nodiscard]] virtual int32_t ReadLine(int channel, int32_t width, std::string* field) = 0;

  // Writes `text` followed by CR LF.
  [[nodiscard]] virtual int32_t WriteLine(int channel, std::string_view text) = 0;

  // Closes `channel`, keeping the file. The channel is closed even when this
  // fails; a channel that is not open gives 0.
  [[nodiscard]] virtual int32_t Close(int channel) = 0;

  // Closes `channel` and removes its file, while the name it was opened under
  // still leads to that file (otherwise 16435, and whatever now has the name
  // stays). The channel is closed even when this fails; a channel that is not
  // open gives 0.
  [[nodiscard]] virtual int32_t CloseRemoving(int channel) = 0;

  // Closes `channel` as Close does, and tells in *last what the file was
  // once everything for it was done, as Identify would (exists stays false
  // when the host could not tell).
  [[nodiscard]] virtual int32_t CloseKeeping(int channel, FileInfo* last) {
    if (Identify(channel, last) != kOk) *last = FileInfo{};
    return Close(channel);
  }

  // The largest file, in bytes, that may be written under `name`: the
  // smaller of what the file system of its folder holds and the process's
  // limit on the files it writes; kNoSizeLimit when the host cannot tell.
  virtual int64_t LargestFile(std::string_view name) {
    (void)name;
    return kNoSizeLimit;
  }

  // The bytes that may still be written in the folder of `name`, as its file
  // system reports its free room; kNoSizeLimit when the host cannot tell, or
  // where a copy may share blocks with its source and so write nothing.
  virtual int64_t FreeRoom(std::string_view name) {
    (void)name;
    return kNoSizeLimit;
  }

  // Makes the next line read from text `channel` its first one again.
  [[nodiscard]] virtual int32_t Rewind(int channel) = 0;

  // Gives the file `from` the name `to` in its directory, never replacing an
  // existing file. kOk when it is done; otherwise the status of why not.
  [[nodiscard]] virtual int32_t Rename(std::string_view from, std::string_view to) = 0;

  // Closes every open channel, the most recently opened first, keeping the
  // files. Returns the first failure.
  [[nodiscard]] virtual int32_t CloseAll() = 0;

  // Removes the file `name`.
  [[nodiscard]] virtual int32_t Remove(std::string_view name) = 0;

  // Makes `name` and the entry of its directory durable, and, when
  // `whole_file_system` is set, everything written on that file system.
  // 16455 when the name leads to no file, 18477 when syncing failed.
  [[nodiscard]] virtual int32_t Persist(std::string_view name, bool whole_file_system) = 0;

  // Marks the file open on `channel` as the run's partial result, which an
  // interrupt removes; 0 clears the mark. Closing that channel clears it too,
  // after the file is removed when the close removes it. Called for a channel
  // that is not open, it marks the file that the next Open creates on it, from
  // the moment it exists.
  virtual void SetPartial(int channel) = 0;
  // Adds the file open on `channel`, which this run created, to the files
  // that RemovePartialFromSignal removes besides the partial result, while
  // its name still leads to it: the files of a cut until its set is
  // complete. Nothing for a channel that is not open.
  virtual void MarkMade(int channel) = 0;
  // Leaves no file added by MarkMade for removal.
  virtual void ForgetMade() = 0;

  // The letter case of the name as the user typed it, used to spell new
  // files: position by position, and past its end the case of its last letter.
  virtual void SetSpelling(std::string_view typed) = 0;

  // The two calls safe in a signal handler: they neither allocate nor lock.
  //
  // Removes the partial result marked with SetPartial, if any, and the files
  // added by MarkMade; does nothing when no mark is set.
  virtual void RemovePartialFromSignal() = 0;
  // Gives back the room reserved beyond the end of the files being written,
  // which would otherwise stay taken after the process is gone; leaves the
  // files' bytes as they are.
  virtual void GiveBackReserveFromSignal() = 0;
};

// Passes every call on to another Files, each one that may reach the host
// after the hook Before: a wrapper overrides Before, or the calls it changes.
// A new call is written here once, in its forwarder.
class FilesWrapper : public Files {
 public:
  // A call about to be passed on, as Before sees it.
  struct Call {
    enum Kind {
      kQuery,
      kOpen,
      kIdentify,
      kReadBytes,
      kWriteBytes,
      kCopyBytes,
      kCheck,
      kNarrowPermissions,
      kReadLine,
      kWriteLine,
      kClose,
      kCloseRemoving,
      kCloseKeeping,
      kRewind,
      kLargestFile,
      kFreeRoom,
      kRename,
      kCloseAll,
      kRemove,
      kPersist,
    };
    Kind kind;
    int channel = 0;                // the channel of the call; the source of a copy
    int to = 0;                     // the target of a copy
    int32_t n = 0;                  // the bytes of a copy
    std::string_view name = {};     // the name given; the first of a rename
    std::string_view to_name = {};  // the second name of a rename
  };

  explicit FilesWrapper(Files* target) : target_(target) {}
  int32_t Query(std::string_view name, FileInfo* info) override {
    if (const auto refused = Before({.kind = Call::kQuery, .name = name})) {
      *info = FileInfo{};
      return *refused;
    }
    return target_->Query(name, info);
  }
  // A query, as Before sees it.
  int32_t QueryEntry(std::string_view name, FileInfo* info) override {
    if (const auto refused = Before({.kind = Call::kQuery, .name = name})) {
      *info = FileInfo{};
      return *refused;
    }
    return target_->QueryEntry(name, info);
  }
  // A query, as Before sees it.
  int32_t QueryFolder(std::string_view name, FileInfo* info) override {
    if (const auto refused = Before({.kind = Call::kQuery, .name = name})) {
      *info = FileInfo{};
      return *refused;
    }
    return target_->QueryFolder(name, info);
  }
  int32_t Open(int channel, std::string_view name, Disposition d, Access a) override {
    if (const auto refused = Before({.kind = Call::kOpen, .channel = channel, .name = name}))
      return *refused;
    return target_->Open(channel, name, d, a);
  }
  int32_t Identify(int channel, FileInfo* info) override {
    if (const auto refused = Before({.kind = Call::kIdentify, .channel = channel})) {
      *info = FileInfo{};
      return *refused;
    }
    return target_->Identify(channel, info);
  }
  int32_t ReadBytes(int channel, char* dst, int32_t n) override {
    if (const auto refused = Before({.kind = Call::kReadBytes, .channel = channel}))
      return *refused;
    return target_->ReadBytes(channel, dst, n);
  }
  int32_t WriteBytes(int channel, const char* src, int32_t n) override {
    if (const auto refused = Before({.kind = Call::kWriteBytes, .channel = channel}))
      return *refused;
    return target_->WriteBytes(channel, src, n);
  }
  int32_t CopyBytes(int from, int to, int32_t n) override {
    if (const auto refused = Before({.kind = Call::kCopyBytes, .channel = from, .to = to, .n = n}))
      return *refused;
    return target_->CopyBytes(from, to, n);
  }
  void WillCopy(int from, int to, int64_t n) override { target_->WillCopy(from, to, n); }
  bool MovedAhead(int from, int to, int32_t n) override { return target_->MovedAhead(from, to, n); }
  std::string Spelled(int channel) override { return target_->Spelled(channel); }
  std::string SpelledPath(int channel) override { return target_->SpelledPath(channel); }
  int32_t Check(int channel, CheckValue* value) override {
    if (const auto refused = Before({.kind = Call::kCheck, .channel = channel})) return *refused;
    return target_->Check(channel, value);
  }
  int32_t NarrowPermissions(int channel, int32_t mode) override {
    if (const auto refused = Before({.kind = Call::kNarrowPermissions, .channel = channel}))
      return *refused;
    return target_->NarrowPermissions(channel, mode);
  }
  int32_t ReadLine(int channel, int32_t width, std::string* field) override {
    if (const auto refused = Before({.kind = Call::kReadLine, .channel = channel})) {
      field->assign(width > 0 ? static_cast<size_t>(width) : 0, ' ');
      return *refused;
    }
    return target_->ReadLine(channel, width, field);
  }
  int32_t WriteLine(int channel, std::string_view text) override {
    if (const auto refused = Before({.kind = Call::kWriteLine, .channel = channel}))
      return *refused;
    return target_->WriteLine(channel, text);
  }
  // A close refused still closes the channel, keeping the file.
  int32_t Close(int channel) override {
    const auto refused = Before({.kind = Call::kClose, .channel = channel});
    const int32_t closed = target_->Close(channel);
    return refused.value_or(closed);
  }
  int32_t CloseRemoving(int channel) override {
    if (const auto refused = Before({.kind = Call::kCloseRemoving, .channel = channel})) {
      (void)target_->Close(channel);  // the refusal is the status given
      return *refused;
    }
    return target_->CloseRemoving(channel);
  }
  int32_t CloseKeeping(int channel, FileInfo* last) override {
    const auto refused = Before({.kind = Call::kCloseKeeping, .channel = channel});
    const int32_t closed = target_->CloseKeeping(channel, last);
    return refused.value_or(closed);
  }
  int32_t Rewind(int channel) override {
    if (const auto refused = Before({.kind = Call::kRewind, .channel = channel})) return *refused;
    return target_->Rewind(channel);
  }
  // Passed on whatever Before gives: it has no status to fail with.
  int64_t LargestFile(std::string_view name) override {
    (void)Before({.kind = Call::kLargestFile, .name = name});
    return target_->LargestFile(name);
  }
  int64_t FreeRoom(std::string_view name) override {
    (void)Before({.kind = Call::kFreeRoom, .name = name});
    return target_->FreeRoom(name);
  }
  int32_t Rename(std::string_view from, std::string_view to) override {
    if (const auto refused = Before({.kind = Call::kRename, .name = from, .to_name = to}))
      return *refused;
    return target_->Rename(from, to);
  }
  // Refused, it still closes every channel.
  int32_t CloseAll() override {
    const auto refused = Before({.kind = Call::kCloseAll});
    const int32_t closed = target_->CloseAll();
    return refused.value_or(closed);
  }
  int32_t Remove(std::string_view name) override {
    if (const auto refused = Before({.kind = Call::kRemove, .name = name})) return *refused;
    return target_->Remove(name);
  }
  int32_t Persist(std::string_view name, bool whole) override {
    if (const auto refused = Before({.kind = Call::kPersist, .name = name})) return *refused;
    return target_->Persist(name, whole);
  }
  void SetPartial(int channel) override { target_->SetPartial(channel); }
  void MarkMade(int channel) override { target_->MarkMade(channel); }
  void ForgetMade() override { target_->ForgetMade(); }
  void SetSpelling(std::string_view typed) override { target_->SetSpelling(typed); }
  // Straight on, with no hook: nothing on the way may allocate or lock.
  void RemovePartialFromSignal() override { target_->RemovePartialFromSignal(); }
  void GiveBackReserveFromSignal() override { target_->GiveBackReserveFromSignal(); }

 protected:
  // Called before each call above that may reach the host; the calls that
  // make none (WillCopy, MovedAhead, Spelled, SetPartial, MarkMade,
  // ForgetMade, SetSpelling) and the two signal-safe ones go straight on. A
  // status given is returned instead of the call's: the call is then not
  // passed on, but a close still closes, keeping the file (CloseKeeping still
  // telling *last), a Query or Identify leaves an empty FileInfo and a
  // ReadLine a blank field.
  virtual std::optional<int32_t> Before(const Call& call) {
    (void)call;
    return std::nullopt;
  }

  Files* target() const { return target_; }

 private:
  Files* target_;
};

}  // namespace splix

#endif  // SPLIX_FILES_FILES_H_
