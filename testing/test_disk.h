// The disk that the in-process tests of the operations run on: a folder in
// memory, the file services over it (failing where a test says), and plain
// access to the files in it by their names there. Only this header knows
// where the files really are.
#ifndef SPLIX_TESTING_TEST_DISK_H_
#define SPLIX_TESTING_TEST_DISK_H_

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "names/named_files.h"
#include "testing/fault_files.h"
#include "testing/memory_host.h"

namespace splix::op_test {

class TestDisk {
 public:
  TestDisk() : names_(&host_), faults_(&names_) { host_.MakeFolder(kFolder); }

  // The file services to run with: the name layer over the host in memory,
  // behind the faults of Fail.
  Files* files() { return &faults_; }

  // From now on, calls fail as `rules` say (FaultFiles rules, whose names are
  // names in the folder: "open:BIG.002=16406"); "" for none. The calls are
  // counted anew.
  bool Fail(std::string_view rules) {
    std::string full;
    size_t begin = 0;
    while (begin <= rules.size()) {
      size_t end = rules.find(';', begin);
      if (end == std::string_view::npos) end = rules.size();
      std::string rule(rules.substr(begin, end - begin));
      const size_t colon = rule.find(':');
      if (colon != std::string::npos) {
        const size_t stop = std::min(rule.find_first_of("#=", colon), rule.size());
        rule = rule.substr(0, colon + 1) + Dos(rule.substr(colon + 1, stop - colon - 1)) +
               rule.substr(stop);
      }
      if (!full.empty()) full += ';';
      full += rule;
      begin = end + 1;
    }
    return faults_.Parse(full);
  }

  // The name the program is given for `name` in the folder: upper case,
  // with `\`.
  std::string Dos(std::string_view name) const {
    std::string dos = "DISK\\" + std::string(name);
    for (char& c : dos) {
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return dos;
  }

  // The name in the folder of a name the program wrote (the part after the
  // last `\`).
  static std::string Local(std::string_view dos) {
    const size_t slash = dos.rfind('\\');
    return std::string(slash == std::string_view::npos ? dos : dos.substr(slash + 1));
  }

  void Put(std::string_view name, std::string_view bytes) const { host_.Put(Path(name), bytes); }
  // New bytes of the same size for a file, its times kept (MemoryHost).
  bool Overwrite(std::string_view name, std::string_view bytes) const {
    return host_.Overwrite(Path(name), bytes);
  }
  // The permission bits of a file (as FileInfo::mode; 0644 unless set).
  bool SetMode(std::string_view name, int32_t mode) const {
    return host_.SetMode(Path(name), mode);
  }
  std::optional<int32_t> Mode(std::string_view name) const { return host_.Mode(Path(name)); }
  // Every file holds at most `largest` bytes, as under a file-size limit.
  void SetLargestFile(int64_t largest) { host_.SetLargestFile(largest); }
  void SetFreeRoom(int64_t room) { host_.SetFreeRoom(room); }
  // Copies between files move their bytes inside the host (MemoryHost).
  void SetCopies(bool copies) { host_.SetCopies(copies); }
  int copies() const { return host_.copies(); }
  int cut_backs() const { return host_.cut_backs(); }
  std::optional<std::string> Get(std::string_view name) const { return host_.Get(Path(name)); }
  bool Has(std::string_view name) const {
    FileId id;
    return host_.Entry(Path(name), &id) == PathError::kNone;
  }
  bool Remove(std::string_view name) const { return host_.Delete(Path(name)); }
  // Gives the file `from` the name `to`, replacing what had it.
  bool Move(std::string_view from, std::string_view to) const {
    if (Has(to) && !host_.Delete(Path(to))) return false;
    return host_.Link(Path(from), Path(to)) && host_.Delete(Path(from));
  }
  // A folder under the name `name`.
  bool PutFolder(std::string_view name) const { return host_.MakeFolder(Path(name)); }

  // The names in the folder, sorted, in their letter case.
  std::vector<std::string> List() const { return host_.Names(kFolder); }

  // Every file in the folder with its bytes (a folder with none).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> all;
    for (const std::string& name : List()) all[name] = Get(name).value_or("");
    return all;
  }

 private:
  static constexpr std::string_view kFolder = "disk";
  static std::string Path(std::string_view name) {
    return std::string(kFolder) + "/" + std::string(name);
  }

  // Changed behind the back of the file services, as another program would.
  mutable MemoryHost host_;
  NamedFiles names_;
  FaultFiles faults_;
};

}  // namespace splix::op_test

#endif  // SPLIX_TESTING_TEST_DISK_H_
