// What every host must do alike, written once (testing/host_contract_test.cc)
// and run over each kind of host: a port gets these tests by instantiating
// the suite with a factory of its own,
//
//   INSTANTIATE_TEST_SUITE_P(Posix, HostContractTest,
//                            ::testing::Values(RealHostKind("Posix", false, false)),
//                            HostKindName);
//
// A factory gives a fresh folder on a fresh host of its kind, and plain
// access to the files there as another program would have it. Where hosts
// differ, the kind says so and the cases check each way.
#ifndef SPLIX_TESTING_HOST_CONTRACT_H_
#define SPLIX_TESTING_HOST_CONTRACT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/files.h"
#include "files/status.h"
#include "host/host.h"
#include "names/named_files.h"
#include "testing/files_test_util.h"

namespace splix::host_contract {

// A folder on a host, for one test.
class HostFolder {
 public:
  virtual ~HostFolder() = default;

  virtual bool ok() const = 0;
  virtual Host* host() = 0;
  // The host path of the folder ("/" separated, without a trailing '/').
  virtual std::string path() const = 0;
  // The host path of `rel` in the folder.
  std::string Path(std::string_view rel) const { return path() + "/" + std::string(rel); }
  // The same as a DOS name: upper case, with `\`.
  std::string Dos(std::string_view rel) const {
    std::string name = Path(rel);
    for (char& c : name) {
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
  }

  // Behind the back of the host, by names in the folder: gives `rel` the
  // bytes `content`, making the folders on the way.
  virtual void Put(std::string_view rel, std::string_view content) = 0;
  virtual std::optional<std::string> Get(std::string_view rel) const = 0;
  virtual bool Has(std::string_view rel) const = 0;
  // The names in folder `rel` ("" for the folder itself), sorted.
  virtual std::vector<std::string> Names(std::string_view rel = "") const = 0;
  virtual void MakeFolder(std::string_view rel) = 0;
  // Gives `from` the name `to`, replacing whatever had it.
  virtual void Move(std::string_view from, std::string_view to) = 0;
  virtual void Delete(std::string_view rel) = 0;
};

// A kind of host, as the suite's parameter.
struct HostKind {
  const char* name;
  std::unique_ptr<HostFolder> (*make)();
  // Names that differ in letter case only lead to the same file (Windows);
  // otherwise they are different files.
  bool case_blind = false;
  // A file removed while it is open keeps its name until it is closed
  // (Windows); otherwise the name goes at once.
  bool open_files_keep_their_name = false;
};

inline void PrintTo(const HostKind& kind, std::ostream* os) {
  *os << kind.name;
}

inline std::string HostKindName(const ::testing::TestParamInfo<HostKind>& info) {
  return info.param.name;
}

// A temporary folder on the host the program runs on (NewHost()), reached
// as another program would through std::filesystem.
class RealFolder : public HostFolder {
 public:
  bool ok() const override { return dir_.ok(); }
  Host* host() override { return host_.get(); }
  std::string path() const override { return dir_.path(); }

  void Put(std::string_view rel, std::string_view content) override {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path(), ignored);
    files_test::WriteFile(Path(rel), content);
  }
  std::optional<std::string> Get(std::string_view rel) const override {
    return files_test::ReadFile(Path(rel));
  }
  bool Has(std::string_view rel) const override { return files_test::Exists(Path(rel)); }
  std::vector<std::string> Names(std::string_view rel) const override {
    return files_test::ListDir(rel.empty() ? path() : Path(rel));
  }
  void MakeFolder(std::string_view rel) override {
    std::error_code ignored;
    std::filesystem::create_directories(Path(rel), ignored);
  }
  void Move(std::string_view from, std::string_view to) override {
    std::error_code ignored;
    std::filesystem::rename(Path(from), Path(to), ignored);
  }
  void Delete(std::string_view rel) override {
    std::error_code ignored;
    std::filesystem::remove(Path(rel), ignored);
  }

 private:
  files_test::TempDir dir_;
  std::unique_ptr<Host> host_ = NewHost();
};

// The host the program runs on, under the name `name`.
inline HostKind RealHostKind(const char* name, bool case_blind, bool open_files_keep_their_name) {
  return HostKind{name,
                  []() -> std::unique_ptr<HostFolder> { return std::make_unique<RealFolder>(); },
                  case_blind, open_files_keep_their_name};
}

class HostContractTest : public ::testing::TestWithParam<HostKind> {
 protected:
  void SetUp() override {
    folder_ = GetParam().make();
    ASSERT_TRUE(folder_ != nullptr && folder_->ok());
    host_ = folder_->host();
    files_ = std::make_unique<NamedFiles>(host_);
  }

  std::string Path(std::string_view rel) const { return folder_->Path(rel); }
  std::string Dos(std::string_view rel) const { return folder_->Dos(rel); }

  // Creates `rel` through the host with `bytes` in it, and leaves it open.
  std::unique_ptr<HostFile> Created(const std::string& rel, std::string_view bytes,
                                    bool partial = false);

  FileInfo QueryOk(const std::string& name) {
    FileInfo info;
    EXPECT_EQ(files_->Query(name, &info), kOk) << name;
    return info;
  }

  std::unique_ptr<HostFolder> folder_;
  Host* host_ = nullptr;
  std::unique_ptr<Files> files_;  // the file services over host_
};

}  // namespace splix::host_contract

#endif  // SPLIX_TESTING_HOST_CONTRACT_H_
