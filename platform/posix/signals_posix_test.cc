#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "files/status.h"
#include "gtest/gtest.h"
#include "host/port.h"
#include "testing/test_disk.h"

namespace splix {
namespace {

// A terminal-like device on a pipe: records to it are gathered.
class PipeDevice : public Device {
 public:
  explicit PipeDevice(int fd) : fd_(fd) {}
  int32_t Write(const char* data, size_t size) override {
    return write(fd_, data, size) == static_cast<ssize_t>(size) ? kOk : kWriteFailed;
  }
  bool Gathers() const override { return true; }

 private:
  int fd_;
};

class KeepingDevice : public Device {
 public:
  int32_t Write(const char* data, size_t size) override {
    bytes.append(data, size);
    return kOk;
  }
  std::string bytes;
};

constexpr int kChannel = 2;

[[noreturn]] void NoFailure(int32_t, const char*) {
  _exit(3);
}

constexpr const char* kKept[] = {"+BIG.001  1024 bytes", "+BIG.002  1024 bytes",
                                 "+BIG.003   512 bytes"};
constexpr const char* kAfter = "+Created: A.BIN  2560 bytes";

// The bytes of the records, written one by one.
std::string Plain(bool with_after) {
  KeepingDevice device;
  TextChannel channel(&device, "out", NoFailure);
  for (const char* record : kKept) channel.Record(record);
  if (with_after) channel.Record(kAfter);
  return device.bytes;
}

// What a child that keeps the records back and then gets `sig` wrote to the
// pipe, how it ended, and whether its partial file was left.
struct Ended {
  std::string bytes;
  int status = 0;
  bool partial_left = true;
};

Ended KeepRecordsAndSignal(int sig) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  int done[2];
  if (pipe(done) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    close(done[0]);
    // The disk lives until the process ends, as the run's files do.
    auto* disk = new op_test::TestDisk;
    Files* files = disk->files();
    InstallSignalHandlers(files);
    // Whether it opened shows in what the parent finds.
    (void)files->Open(kChannel, disk->Dos("A.BIN"), Disposition::kNew, Access::kBytes);
    files->SetPartial(kChannel);
    PipeDevice device(fds[1]);
    Gathering gathering;
    TextChannel channel(&device, "out", NoFailure);
    channel.Gather(&gathering);
    SetRecordsForSignals(&gathering);
    for (const char* record : kKept) channel.Record(record);
    raise(sig);
    // Continued after a stop: the records go on, none of them twice.
    const char left = disk->List().empty() ? '0' : '1';
    if (write(done[1], &left, 1) != 1) _exit(5);
    channel.Record(kAfter);
    gathering.Write();
    _exit(0);
  }
  close(fds[1]);
  close(done[1]);
  Ended ended;
  int status = 0;
  if (sig == SIGTSTP) {
    if (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) kill(pid, SIGCONT);
  }
  char buffer[512];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
    ended.bytes.append(buffer, static_cast<size_t>(got));
  }
  char left = '1';
  ended.partial_left = read(done[0], &left, 1) == 1 && left == '1';
  close(fds[0]);
  close(done[0]);
  waitpid(pid, &ended.status, 0);
  return ended;
}

// The records kept back when a signal ends the run reach the screen before
// anything else the handler does; after a stop and a continue they are not
// written again.
TEST(SignalsTest, RecordsKeptBackAreWrittenByTheHandlerOnce) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const Ended ended = KeepRecordsAndSignal(sig);
    EXPECT_EQ(ended.bytes, Plain(false));
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == sig);
  }
  const Ended stopped = KeepRecordsAndSignal(SIGTSTP);
  EXPECT_EQ(stopped.bytes, Plain(true));
  EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0);
  EXPECT_TRUE(stopped.partial_left);  // a stop removes nothing
}

}  // namespace
}  // namespace splix
