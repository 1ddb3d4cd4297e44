/*
 * Runs the shared host contract against the host in memory, and checks its file-size limit against
 * the real host. An adapter joins names relative to one folder to host paths and turns failed
 * set-up steps into test failures. The limit test puts one script of opens, writes and queries
 * through NamedFiles on both hosts and compares the two transcripts, so a difference in any status
 * or size shows.
 */
#include "testing/memory_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "names/named_files.h"
#include "testing/files_test_util.h"
#include "testing/host_contract.h"

namespace splix {
namespace {

using files_test::TempDir;
using host_contract::HostContractTest;

// A folder on a fresh host in memory.
class MemoryFolder : public host_contract::HostFolder {
 public:
  MemoryFolder() { ok_ = host_.MakeFolder("/work"); }
  bool ok() const override { return ok_; }
  Host* host() override { return &host_; }
  std::string path() const override { return "/work"; }

  void Put(std::string_view rel, std::string_view content) override {
    EXPECT_TRUE(host_.Put(Path(rel), content)) << rel;
  }
  std::optional<std::string> Get(std::string_view rel) const override {
    return host_.Get(Path(rel));
  }
  bool Has(std::string_view rel) const override {
    // Entry is not const in Host, hence the cast; the null id asks only whether the name exists.
    return const_cast<MemoryHost&>(host_).Entry(Path(rel), nullptr) == PathError::kNone;
  }
  std::vector<std::string> Names(std::string_view rel) const override {
    return host_.Names(rel.empty() ? path() : Path(rel));
  }
  void MakeFolder(std::string_view rel) override { EXPECT_TRUE(host_.MakeFolder(Path(rel))); }
  void Move(std::string_view from, std::string_view to) override {
    // Clears the target first, its result ignored since there may be none; `from` and `to` must
    // therefore differ. Linking before deleting keeps the file's identity, and a failed link
    // leaves the old name in place.
    host_.Delete(Path(to));
    EXPECT_TRUE(host_.Link(Path(from), Path(to)) && host_.Delete(Path(from))) << from;
  }
  void Delete(std::string_view rel) override { host_.Delete(Path(rel)); }

 private:
  MemoryHost host_;
  bool ok_ = false;
};

// The host in memory does what every host does alike: it answers as the
// real ones, in letter case as the POSIX host does.
INSTANTIATE_TEST_SUITE_P(Memory, HostContractTest,
                         ::testing::Values(host_contract::HostKind{
                             "Memory",
                             []() -> std::unique_ptr<host_contract::HostFolder> {
                               return std::make_unique<MemoryFolder>();
                             },
                             /*case_blind=*/false, /*open_files_keep_their_name=*/false}),
                         host_contract::HostKindName);

// A limit on the size of a file is told, and stops a write there, as the
// process's file-size limit does on the real host.
TEST(MemoryHostTest, ALargestFileIsToldAndStopsAWriteAsOnTheRealHost) {
  const auto run = [](Files* files, const std::string& in) {
    std::ostringstream out;
    // With the limit at 1000, the first 600 bytes fit; the second 600 fail with 18478 after 400
    // are stored, so even one more byte fails and the size reads 1000.
    const std::string bytes(1500, 'x');
    out << (files->LargestFile(in + "A.001") == 1000) << " "
        << files->Open(1, in + "A.001", Disposition::kNew, Access::kBytes) << " "
        << files->WriteBytes(1, bytes.data(), 600) << " " << files->WriteBytes(1, bytes.data(), 600)
        << " " << files->WriteBytes(1, bytes.data(), 1) << " " << files->Close(1) << " ";
    FileInfo info;
    out << files->Query(in + "A.001", &info) << " " << info.size << " "
        << files->Open(2, in + "A.000", Disposition::kNew, Access::kText) << " "
        << files->WriteLine(2, bytes.substr(0, 990)) << " "
        << files->WriteLine(2, bytes.substr(0, 10)) << " " << files->Close(2) << " ";
    out << files->Query(in + "A.000", &info) << " " << info.size;
    return out.str();
  };
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (saved.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the tests run with a file-size limit";
  NamedFiles real(NewHost());
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  // Copying `saved` keeps the hard limit, so the soft one can be raised again afterwards.
  struct rlimit limit = saved;
  limit.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string on_real = run(&real, dir.Dos(""));
  // The limit goes before the handler comes back, so no write meets both the limit and the default
  // action.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);

  MemoryHost memory;
  ASSERT_TRUE(memory.MakeFolder("/work"));
  memory.SetLargestFile(1000);
  NamedFiles in_memory(&memory);
  EXPECT_EQ(run(&in_memory, "\\WORK\\"), on_real);
  // The literal catches both hosts being wrong alike.
  EXPECT_EQ(on_real, "1 0 0 18478 18478 0 0 1000 0 0 18478 0 0 1000");
}

}  // namespace
}  // namespace splix
