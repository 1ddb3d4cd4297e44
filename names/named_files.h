// The file services over a host: the program's names (files.h) mapped onto
// plain host paths (HostNames over the case-blind DirLookup), with the lookup
// cache kept current with the program's own changes, the channels' names for
// the next-record numbers, and the channels themselves (channels.h).
#ifndef SPLIX_NAMES_NAMED_FILES_H_
#define SPLIX_NAMES_NAMED_FILES_H_

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/files.h"
#include "host/host.h"
#include "names/channels.h"
#include "names/dir_lookup.h"
#include "names/host_names.h"
#include "names/location.h"

namespace splix {

class NamedFiles : public Files {
 public:
  // Over `host`, which the caller keeps.
  explicit NamedFiles(Host* host) : host_(host) {}
  // Over a host of its own.
  explicit NamedFiles(std::unique_ptr<Host> host) : owned_(std::move(host)), host_(owned_.get()) {}

  int32_t Query(std::string_view name, FileInfo* info) override;
  int32_t QueryEntry(std::string_view name, FileInfo* info) override;
  int32_t QueryFolder(std::string_view name, FileInfo* info) override;
  int32_t Open(int channel, std::string_view name, Disposition disposition, Access access) override;
  int32_t Identify(int channel, FileInfo* info) override { return open_.Identify(channel, info); }
  int32_t Check(int channel, CheckValue* value) override { return open_.Check(channel, value); }
  int32_t NarrowPermissions(int channel, int32_t mode) override {
    return open_.NarrowPermissions(channel, mode);
  }
  std::string Spelled(int channel) override {
    const ChannelName* name = open_.NameOf(channel);
    return name != nullptr ? name->leaf : std::string();
  }
  std::string SpelledPath(int channel) override;
  int32_t ReadBytes(int channel, char* dst, int32_t n) override {
    return open_.ReadBytes(channel, dst, n);
  }
  int32_t WriteBytes(int channel, const char* src, int32_t n) override {
    return open_.WriteBytes(channel, src, n);
  }
  int32_t CopyBytes(int from, int to, int32_t n) override { return open_.CopyBytes(from, to, n); }
  void WillCopy(int from, int to, int64_t n) override { open_.WillCopy(from, to, n); }
  bool MovedAhead(int from, int to, int32_t n) override { return open_.MovedAhead(from, to, n); }
  int32_t ReadLine(int channel, int32_t width, std::string* field) override {
    return open_.ReadLine(channel, width, field);
  }
  int32_t WriteLine(int channel, std::string_view text) override {
    return open_.WriteLine(channel, text);
  }
  int32_t Close(int channel) override { return CloseChannel(channel, false); }
  int32_t CloseRemoving(int channel) override { return CloseChannel(channel, true); }
  int32_t CloseKeeping(int channel, FileInfo* last) override;
  int32_t Rewind(int channel) override { return open_.Rewind(channel); }
  int64_t LargestFile(std::string_view name) override;
  int64_t FreeRoom(std::string_view name) override;
  int32_t Rename(std::string_view from, std::string_view to) override;
  int32_t CloseAll() override;
  int32_t Remove(std::string_view name) override;
  int32_t Persist(std::string_view name, bool whole_file_system) override;
  void SetPartial(int channel) override { open_.SetPartial(channel); }
  void MarkMade(int channel) override { open_.MarkMade(channel); }
  void ForgetMade() override { host_->ForgetMade(); }
  void SetSpelling(std::string_view typed) override;
  void RemovePartialFromSignal() override { host_->RemovePartialFromSignal(); }
  void GiveBackReserveFromSignal() override { host_->GiveBackReserveFromSignal(); }

  // How many times a folder was read: for tests of the cost of a lookup.
  int scans() const { return lookup_.scans(); }

 private:
  // Closes `channel`, and removes its file when `remove` is set.
  int32_t CloseChannel(int channel, bool remove);

  // What the last Query found, for the Open that usually follows it: the
  // file found, open, so that the Open gets the very file the Query measured
  // without looking again; or where the name was found free, by a finding
  // that holds while the lookup cache of that folder is current.
  struct Kept {
    std::string name;
    Location at;
    std::unique_ptr<HostFile> file;
    int64_t size = 0;
  };

  void Forget();
  // Query, which keeps what it found for the Open after it when `keep`.
  int32_t QueryName(std::string_view name, FileInfo* info, bool keep);

  std::unique_ptr<Host> owned_;
  Host* host_;
  DirLookup lookup_{host_};
  HostNames names_{&lookup_, host_->Drives()};
  Channels open_{host_};  // the one table of the open channels
  std::optional<Kept> kept_;
};

// The host's file services: NamedFiles over the host the program runs on.
std::unique_ptr<Files> NewHostFiles();

}  // namespace splix

#endif  // SPLIX_NAMES_NAMED_FILES_H_
