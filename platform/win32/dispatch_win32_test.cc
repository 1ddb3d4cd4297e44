// The cut and the restore in process over the Windows host, with its flush
// call standing in: a failed flush of any piece, or of the restored file,
// keeps every file and ends with exit code 4.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "front/command_line.h"
#include "front/dispatch.h"
#include "front/text.h"
#include "names/named_files.h"
#include "platform/win32/host_win32.h"
#include "testing/files_test_util.h"
#include "testing/run_test_util.h"

namespace splix {
namespace {

using files_test::ListDir;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;
using run_test::ScriptedTerminal;
using run_test::TestRun;
using Names = std::vector<std::string>;

// The leaf names flushed, in capitals, and the one whose flush fails.
std::vector<std::string> g_flushed;
// No leaf name is empty, so an empty string lets every flush through to the host.
std::string g_failing;

// The flush call gets only a handle, so the name is asked back from it. Capitals make the
// comparison independent of the letter case on disk.
BOOL FlushByName(HANDLE file) {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED);
  if (n == 0 || n > MAX_PATH) return FALSE;
  std::wstring wide(path, n);
  std::string leaf;
  for (size_t i = wide.find_last_of(L"\\/") + 1; i < wide.size(); ++i) {
    leaf += static_cast<char>(towupper(wide[i]));
  }
  // Recorded before the outcome is known, so a flush made to fail is listed too.
  g_flushed.push_back(leaf);
  return leaf == g_failing ? FALSE : FlushFileBuffers(file);
}

// The host keeps a reference to these calls, so they must live longer than files_.
const FlushCalls kByName{FlushByName};

class FlushWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    for (int i = 0; i < 5000; ++i) original_ += static_cast<char>('a' + i % 26);
    WriteFile(dir_.Path("a.bin"), original_);
    g_flushed.clear();
    g_failing.clear();
  }

  // Runs SPLIX `option` a.bin, with 2 for a cut, answering with `keys`.
  int32_t Command(std::string_view option, std::string_view keys) {
    ScriptedTerminal terminal(keys);
    TestRun t(&files_, &terminal);
    const int32_t code = t.Command(" " + std::string(option) + " " + dir_.Path("a.bin") +
                                   (option == "/c" ? " 2" : ""));
    console_ = t.out.bytes;
    return code;
  }

  TempDir dir_;
  // One host serves all the commands of a test, so its record of created files carries over from
  // one command to the next.
  NamedFiles files_{NewWin32Host(kByName)};
  std::string original_;
  std::string console_;
};

const Names kAll = {"a.000", "a.001", "a.002", "a.003", "a.bin", "a.sum"};

// The check file and the temporary log file are flushed before the log file
// gets its name, whatever the answer; every file the cut made before the
// original goes.
TEST_F(FlushWin32Test, EveryPieceIsFlushedBeforeTheOriginalGoes) {
  EXPECT_EQ(Command("/c", "y"), 0);
  EXPECT_EQ(ListDir(dir_.path()), (Names{"a.000", "a.001", "a.002", "a.003", "a.sum"}));
  ASSERT_GE(g_flushed.size(), 2u);
  EXPECT_EQ(Names(g_flushed.begin(), g_flushed.begin() + 2), (Names{"A.SUM", "A.$$$"}));
  Names then(g_flushed.begin() + 2, g_flushed.end());
  std::sort(then.begin(), then.end());
  EXPECT_EQ(then, (Names{"A.000", "A.001", "A.002", "A.003", "A.SUM"}));
}

TEST_F(FlushWin32Test, OnlyTheCheckFileAndTheLogAreFlushedWhenTheOriginalStays) {
  EXPECT_EQ(Command("/c", "n"), 0);
  EXPECT_EQ(ListDir(dir_.path()), kAll);
  EXPECT_EQ(g_flushed, (Names{"A.SUM", "A.$$$"}));
}

TEST_F(FlushWin32Test, AFileThatCannotBeFlushedKeepsTheOriginal) {
  const struct {
    const char* leaf;
    Names left;
    const char* said;
  } cases[] = {
      {"A.002", kAll, "unable to delete the original file:"},
      {"A.000", kAll, "unable to delete the original file:"},
      // Before the log file's name: no set is claimed, and what the cut made goes.
      {"A.SUM", {"a.bin"}, "Unable to save the check file:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaf);
    for (const std::string& name : ListDir(dir_.path())) {
      if (name != "a.bin") std::remove(dir_.Path(name).c_str());
    }
    g_failing = c.leaf;
    EXPECT_EQ(Command("/c", "y"), 4);
    EXPECT_EQ(ListDir(dir_.path()), c.left);
    EXPECT_EQ(ReadFile(dir_.Path("a.bin")), original_);
    EXPECT_NE(console_.find(c.said), std::string::npos) << console_;
  }
}

// The restored file is flushed under its temporary name before it gets its
// own, and with its folder under that: once, before "Created:" and so before
// the pieces go.
TEST_F(FlushWin32Test, TheRestoredFileIsFlushedBeforeItsNameAndBeforeThePiecesGo) {
  ASSERT_EQ(Command("/c", "y"), 0);
  g_flushed.clear();
  g_failing = "A.BIN";
  EXPECT_EQ(Command("/r", "y"), 4);
  EXPECT_EQ(ListDir(dir_.path()), kAll);
  EXPECT_EQ(g_flushed, (Names{"A.$$$", "A.BIN"}));
  EXPECT_EQ(ReadFile(dir_.Path("a.bin")), original_);
  EXPECT_NE(console_.find("Error saving the restored file:"), std::string::npos) << console_;

  ASSERT_EQ(std::remove(dir_.Path("a.bin").c_str()), 0);
  g_flushed.clear();
  g_failing.clear();
  EXPECT_EQ(Command("/r", "y"), 0);
  EXPECT_EQ(ListDir(dir_.path()), Names{"a.bin"});
  EXPECT_EQ(g_flushed, (Names{"A.$$$", "A.BIN"}));
}

}  // namespace
}  // namespace splix
