#include "testing/memory_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "names/named_files.h"
#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::TempDir;

// A run of calls on the file services, written down as it goes. `in` is the
// program name of the folder the files are in; `put` gives a file there
// (named as on the host) its bytes as another program would.
struct Script {
  const char* label;
  void (*run)(Files* files, const std::string& in,
              const std::function<void(const std::string&, const std::string&)>& put,
              std::ostream& out);
};

void Query(Files* files, const std::string& name, std::ostream& out) {
  FileInfo info;
  out << "query " << files->Query(name, &info) << " " << info.exists << info.ambiguous << " "
      << info.size << " " << info.next_record << "\n";
}

const Script kScripts[] = {
    {"text",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       const char* const texts[] = {
           "AB\r\nCD\r\n", "AB\rXCD\r\n", "A\nB\r\n",       "AB\r\nC\x1a\r\nEF", "AB\r\x1a\r\n",
           "AB\r\nCD",     "AB\r",        "ABCDEFGH\r\nXY", "\r\nA\r\n",         "",
           "\x1a\r\nA"};
       for (const char* text : texts) {
         put("t.txt", text);
         out << files->Open(3, in + "T.TXT", Disposition::kExisting, Access::kText) << ":";
         for (int i = 0; i < 3; ++i) {
           std::string field;
           out << " " << files->ReadLine(3, 3, &field) << "[" << field << "]";
         }
         out << " " << files->Close(3) << "\n";
       }
     }},
    {"bytes",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       put("a.bin", "0123456789");
       char data[16] = {};
       out << files->Open(1, in + "A.BIN", Disposition::kExisting, Access::kBytes);
       out << files->ReadBytes(1, data, 4) << std::string(data, 4);
       out << files->ReadBytes(1, data, 7) << files->ReadBytes(1, data, 1);
       out << files->Rewind(1) << files->ReadBytes(1, data, 10) << std::string(data, 10);
       out << files->WriteBytes(1, "x", 1) << files->ReadLine(1, 2, nullptr);
       FileInfo info;
       out << files->Identify(1, &info) << info.size << files->Close(1) << "\n";
     }},
    {"new files",
     [](Files* files, const std::string& in, const auto&, std::ostream& out) {
       out << files->Open(1, in + "B.001", Disposition::kNew, Access::kBytes)
           << files->WriteBytes(1, "abc", 3) << files->CopyBytes(1, 1, 1);
       Query(files, in + "b.001", out);
       out << files->Open(2, in + "b.001", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + "B.002", Disposition::kNew, Access::kBytes)
           << files->CloseRemoving(1) << files->CloseRemoving(1);
       Query(files, in + "B.001", out);
       out << files->Open(2, in + "B.000", Disposition::kNew, Access::kText)
           << files->WriteLine(2, "ONE") << files->WriteLine(2, "TWO");
       Query(files, "  " + in + "b.000.  ", out);
       out << files->Rewind(2);
       Query(files, in + "B.000", out);
       std::string field;
       out << files->ReadLine(2, 5, &field) << field << files->CloseAll();
       Query(files, in + "B.000", out);
     }},
    {"a removing close takes only its own file",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       out << files->Open(1, in + "R.001", Disposition::kNew, Access::kBytes)
           << files->Remove(in + "R.001") << files->Remove(in + "R.001");
       put("R.001", "other");
       out << files->CloseRemoving(1);
       Query(files, in + "R.001", out);
     }},
    {"rename",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       put("x.000", "x");
       put("z.000", "zz");
       // The queries after them tell what the renames did.
       (void)files->Rename(in + "X.000", in + "Y.000");
       (void)files->Rename(in + "Y.000", in + "Z.000");
       (void)files->Rename(in + "NONE", in + "W.000");
       for (const char* name : {"X.000", "Y.000", "Z.000", "W.000"}) Query(files, in + name, out);
     }},
    {"refusals",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       put("ab", "1");
       put("AB", "2");
       put("sub/x", "3");
       put("SUB/x", "4");
       for (const char* name : {"MISSING", "aB", "sub", "SUB\\X", "Sub\\X", "C:X"}) {
         Query(files, in + name, out);
         out << files->Open(1, in + name, Disposition::kExisting, Access::kBytes) << files->Close(1)
             << files->Remove(in + name) << files->Persist(in + name, false)
             << files->Open(1, in + name, Disposition::kNew, Access::kBytes) << files->Close(1)
             << "\n";
       }
       out << files->Open(1, in + "NODIR\\X", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + "AB\\X", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + "AB\\X", Disposition::kExisting, Access::kBytes)
           << files->Open(100, in + "Y", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + std::string(60, 'Y'), Disposition::kNew, Access::kBytes) << "\n";
     }},
};

// The memory host answers as the host the program runs on.
TEST(MemoryHostTest, AnswersAsTheRealHost) {
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.label);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    NamedFiles real(NewHost());
    std::ostringstream on_real;
    script.run(
        &real, dir.Dos(""),
        [&dir](const std::string& rel, const std::string& content) {
          std::filesystem::create_directories(std::filesystem::path(dir.Path(rel)).parent_path());
          files_test::WriteFile(dir.Path(rel), content);
        },
        on_real);

    MemoryHost memory;
    ASSERT_TRUE(memory.MakeFolder("/work"));
    NamedFiles in_memory(&memory);
    std::ostringstream on_memory;
    script.run(
        &in_memory, "\\WORK\\",
        [&memory](const std::string& rel, const std::string& content) {
          ASSERT_TRUE(memory.Put("/work/" + rel, content));
        },
        on_memory);
    EXPECT_EQ(on_memory.str(), on_real.str());
  }
}

// A limit on the size of a file is told, and stops a write there, as the
// process's file-size limit does on the real host.
TEST(MemoryHostTest, ALargestFileIsToldAndStopsAWriteAsOnTheRealHost) {
  const auto run = [](Files* files, const std::string& in) {
    std::ostringstream out;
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
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string on_real = run(&real, dir.Dos(""));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);

  MemoryHost memory;
  ASSERT_TRUE(memory.MakeFolder("/work"));
  memory.SetLargestFile(1000);
  NamedFiles in_memory(&memory);
  EXPECT_EQ(run(&in_memory, "\\WORK\\"), on_real);
  EXPECT_EQ(on_real, "1 0 0 18478 18478 0 0 1000 0 0 18478 0 0 1000");
}

}  // namespace
}  // namespace splix
