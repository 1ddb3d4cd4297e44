// A host in memory, for tests: folders and files under one root, names told
// apart by letter case, each file with an identity of its own (hard links
// share one) and every change counted, so that a folder's stamp changes with
// each change of its entries. Relative paths start at the root. There is no
// copy inside the host (CopyBytes always declines) and no room reserved; the
// calls for signals are plain calls here. The helpers below put, read and
// list files as another program would, behind the back of whoever uses the
// host.
#ifndef SPLIX_FILES_MEMORY_HOST_H_
#define SPLIX_FILES_MEMORY_HOST_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/host.h"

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
  // Gives the file at `existing` the further name `path` (a hard link).
  bool Link(std::string_view existing, std::string_view path);
  // Takes the name `path` away.
  bool Delete(std::string_view path);
  // The bytes of the file at `path`; nothing for a folder or no entry.
  std::optional<std::string> Get(std::string_view path) const;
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

  PathError Entry(const std::string& path, FileId* id) override;
  PathError Stamp(const std::string& dir, FolderStamp* stamp) override;
  PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                 FolderRead* read) override;
  int32_t Query(const std::string& path, FileInfo* info) override;
  void ForgetQuery() override { kept_.reset(); }
  int32_t Open(int channel, const std::string& path, Disposition disposition,
               Access access) override;
  int32_t Identify(int channel, FileInfo* info) override;
  int32_t ReadBytes(int channel, char* dst, int32_t n) override;
  int32_t WriteBytes(int channel, const char* src, int32_t n) override;
  int32_t CopyBytes(int from, int to, int32_t n) override;
  int32_t Check(int channel, CheckValue* value) override;
  int32_t ReadLine(int channel, int32_t width, std::string* field) override;
  int32_t WriteLine(int channel, std::string_view text) override;
  int32_t Rewind(int channel) override;
  void SetPartial(int channel) override;
  int32_t Lines(int channel) override;
  int32_t Close(int channel, bool remove, bool* removed) override;
  bool Rename(const std::string& from, const std::string& to) override;
  int32_t Remove(const std::string& path) override;
  int32_t Persist(const std::string& path, bool whole_file_system) override;
  int64_t LargestFile(const std::string&) override { return largest_; }
  // Removes the file marked, allocating as it goes: not for a handler.
  void RemovePartialFromSignal() override;
  void GiveBackReserveFromSignal() override {}

 private:
  struct File;
  struct Folder;
  // What a name leads to: a file or a folder.
  struct Node {
    std::shared_ptr<File> file;
    std::shared_ptr<Folder> folder;
  };
  struct Channel {
    std::shared_ptr<File> file;
    std::string path;
    Access access = Access::kBytes;
    bool writable = false;  // a new file
    int64_t position = 0;   // of the next transfer, or of the next byte of a text
    bool ended = false;     // the text has ended
    int32_t records = 0;
    CheckValue* check = nullptr;  // what the bytes written are added to
  };
  struct Kept {
    std::string path;
    std::shared_ptr<File> file;
  };

  // What `path` leads to.
  PathError Walk(std::string_view path, Node* node) const;
  // The folder that would hold `path`, and the name there.
  PathError Parent(std::string_view path, std::shared_ptr<Folder>* folder, std::string* name) const;
  Channel* OpenChannel(int channel, Access access);
  void Changed(Folder* folder);
  // The next byte of a text, -1 at its end.
  int NextTextByte(Channel* c);

  std::shared_ptr<Folder> root_;
  uint64_t inodes_ = 0;
  int64_t clock_ = 0;  // counts every change
  std::array<std::optional<Channel>, kChannels> channels_;
  std::optional<Kept> kept_;
  int partial_ = -1;       // the channel holding the partial result
  int partial_next_ = -1;  // the channel whose next new file is the partial result
  int lists_ = 0;
  int64_t largest_ = kNoSizeLimit;
};

}  // namespace splix

#endif  // SPLIX_FILES_MEMORY_HOST_H_
