// A host in memory, for tests: folders and files under one root, names told
// apart by letter case, each file with an identity of its own (hard links
// share one) and every change counted, so that a folder's stamp changes with
// each change of its entries. Relative paths start at the root. There is no
// copy inside the host unless a test asks for one (CopyFrom declines) and no
// room reserved; the call for signals is a plain call here. The helpers below put, read and
// list files as another program would, behind the back of whoever uses the
// host.
#ifndef SPLIX_TESTING_MEMORY_HOST_H_
#define SPLIX_TESTING_MEMORY_HOST_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"

namespace splix {

class MemoryHost : public Host {
 public:
  MemoryHost();
  ~MemoryHost() override;

  // Makes the folder `dir` and those on the way to it: false when a file is
  // in the way.
  bool MakeFolder(std::string_view dir);
  // Gives the file at `path` the bytes `content`, making it and the folders
  // on the way when they are missing: false when a folder is in the way.
  bool Put(std::string_view path, std::string_view content);
  // Gives the existing file at `path` the bytes `content` of its own size
  // and keeps its times, as a write through a shared mapping does until the
  // page is written out: false when there is no such file.
  bool Overwrite(std::string_view path, std::string_view content);
  // Gives the file at `existing` the further name `path` (a hard link).
  bool Link(std::string_view existing, std::string_view path);
  // Takes the name `path` away.
  bool Delete(std::string_view path);
  // The bytes of the file at `path`; nothing for a folder or no entry.
  std::optional<std::string> Get(std::string_view path) const;
  // The permission bits of the file at `path` (as FileInfo::mode; a new
  // file gets 0644, as under the usual umask), and their change.
  bool SetMode(std::string_view path, int32_t mode);
  std::optional<int32_t> Mode(std::string_view path) const;
  // The names in folder `dir`, sorted.
  std::vector<std::string> Names(std::string_view dir) const;
  // The host path of the file marked as the partial result, if any.
  std::optional<std::string> partial() const;
  // How many times a folder's entries were read.
  int lists() const { return lists_; }
  // Makes every file hold at most `largest` bytes, as a file-size limit
  // does: LargestFile tells it, and a write beyond it fails (kFileTooLarge)
  // after the bytes up to it.
  void SetLargestFile(int64_t largest) { largest_ = largest; }
  // The free room that FreeRoom tells; writes are not held to it.
  void SetFreeRoom(int64_t room) { room_ = room; }
  // Makes a copy between files move its bytes inside the host, as many as
  // the caller may want; `copies` counts those calls.
  void SetCopies(bool copies) { copies_ = copies; }
  int copies() const { return copy_calls_; }
  // How many times bytes written were cut off a file again (CutAt).
  int cut_backs() const { return cut_backs_; }

  PathError Entry(const std::string& path, FileId* id) override;
  PathError Stamp(const std::string& dir, FolderStamp* stamp) override;
  PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                 FolderRead* read) override;
  int32_t Query(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file) override;
  int32_t OpenExisting(const std::string& path, FileInfo* info,
                       std::unique_ptr<HostFile>* file) override;
  int32_t Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) override;
  void MarkPartial(HostFile* file) override;
  void MarkMade(HostFile* file) override;
  void ForgetMade() override { made_.clear(); }
  int32_t RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) override;
  bool Rename(const std::string& from, const std::string& to) override;
  int32_t Remove(const std::string& path) override;
  int32_t Persist(const std::string& path, bool whole_file_system) override;
  int64_t LargestFile(const std::string&) override { return largest_; }
  int64_t FreeRoom(const std::string&) override { return room_; }
  // Removes the file marked and those made, allocating as it goes: not for a
  // handler.
  void RemovePartialFromSignal() override;

 private:
  struct File;
  struct Folder;
  class Open;
  // What a name leads to: a file or a folder.
  struct Node {
    std::shared_ptr<File> file;
    std::shared_ptr<Folder> folder;
  };

  // What `path` leads to.
  PathError Walk(std::string_view path, Node* node) const;
  // The folder that would hold `path`, and the name there.
  PathError Parent(std::string_view path, std::shared_ptr<Folder>* folder, std::string* name) const;
  void Changed(Folder* folder);
  // Opens the file that `path` leads to.
  PathError Find(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file);

  std::shared_ptr<Folder> root_;
  uint64_t inodes_ = 0;
  int64_t clock_ = 0;                                   // counts every change
  std::optional<std::string> partial_;                  // the path of the partial result
  uint64_t partial_inode_ = 0;                          // and which file it is
  std::vector<std::pair<std::string, uint64_t>> made_;  // MarkMade's: path and inode
  int lists_ = 0;
  int64_t largest_ = kNoSizeLimit;
  int64_t room_ = kNoSizeLimit;
  bool copies_ = false;
  int copy_calls_ = 0;
  int cut_backs_ = 0;
};

}  // namespace splix

#endif  // SPLIX_TESTING_MEMORY_HOST_H_
