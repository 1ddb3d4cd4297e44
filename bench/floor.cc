// The system calls of a cut, a restore and a 1 K piece without the program
// around them: what any program that makes the same files the same way
// pays. Run by bench/floors, in the current directory.
//
//   floor cut WAY SHIFT   cuts BIG.ZIP into pieces of 1024000 bytes under o/,
//                         the first piece SHIFT bytes short (as after a held
//                         back CR); each piece's first 32000 bytes written
//                         from memory, the rest moved by WAY: host
//                         (copy_file_range), buffer (256 KiB, writes ending
//                         on 64 KiB boundaries), head (the buffer up to the
//                         target's next 64 KiB boundary, then the host)
//   floor join WAY        joins the pieces listed in BIG.000 into OUT, each
//                         by WAY: host, or head
//   floor pieces MODE N   cuts BIG.TXT into N pieces of 1 K the way MODE says:
//                         split (read, open, write, close), all (the
//                         program's ten calls), or all without one of them:
//                         no-record, no-stats, no-log
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr long kPiece = 1024000;
constexpr long kAlign = 64 << 10;
alignas(4096) char buffer[256 << 10];

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void Buffered(int in, long from, int out, long to, long n) {
  while (n > 0) {
    const long chunk = std::min<long>(static_cast<long>(sizeof buffer) - to % kAlign, n);
    if (pread(in, buffer, chunk, from) != chunk || pwrite(out, buffer, chunk, to) != chunk) {
      Die("buffered copy");
    }
    from += chunk;
    to += chunk;
    n -= chunk;
  }
}

void ByHost(int in, long from, int out, long to, long n) {
  off_t a = from, b = to;
  while (n > 0) {
    const ssize_t done = copy_file_range(in, &a, out, &b, static_cast<size_t>(n), 0);
    if (done <= 0) Die("copy_file_range");
    n -= done;
  }
}

void Move(const std::string& way, int in, long from, int out, long to, long n) {
  if (way == "buffer") return Buffered(in, from, out, to, n);
  if (way == "head") {
    const long head = std::min(n, (kAlign - to % kAlign) % kAlign);
    Buffered(in, from, out, to, head);
    from += head, to += head, n -= head;
  }
  ByHost(in, from, out, to, n);
}

int Cut(const std::string& way, long shift) {
  const int in = open("BIG.ZIP", O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) Die("BIG.ZIP");
  long position = 0;
  for (int k = 1; position < st.st_size; ++k) {
    const long n = std::min(k == 1 ? kPiece - shift : kPiece, st.st_size - position);
    const std::string name = "o/p." + std::to_string(k);
    const int out = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) Die(name.c_str());
    const long first = std::min(32000L, n);
    if (pread(in, buffer, first, position) != first || pwrite(out, buffer, first, 0) != first) {
      Die("first block");
    }
    Move(way, in, position + first, out, first, n - first);
    close(out);
    position += n;
  }
  return 0;
}

int Join(const std::string& way) {
  std::ifstream log("BIG.000");
  std::vector<std::string> names;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("BIG.", 0) == 0) names.push_back(line);
  }
  const int out = open("OUT", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) Die("OUT");
  long to = 0;
  for (const std::string& name : names) {
    const int in = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) Die(name.c_str());
    Move(way, in, 0, out, to, st.st_size);
    to += st.st_size;
    close(in);
  }
  close(out);
  return 0;
}

int Pieces(const std::string& mode, int count) {
  const int in = open("BIG.TXT", O_RDONLY);
  const int log = open("LOG", O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (in < 0 || log < 0) Die("BIG.TXT");
  char data[1024];
  struct stat st;
  const bool stats = mode != "no-stats";
  for (int k = 1; k <= count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "BIG.%04d", k);
    if (mode == "split") {
      if (read(in, data, sizeof data) != sizeof data) Die("read");
      const int out = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (out < 0 || write(out, data, sizeof data) != sizeof data) Die(name);
      close(out);
      continue;
    }
    if (pread(in, data, sizeof data, static_cast<off_t>(k - 1) * 1024) != sizeof data) Die("read");
    if (stats) {
      fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW);
      fstatat(AT_FDCWD, ".", &st, 0);
      fstatat(AT_FDCWD, ".", &st, 0);
    }
    const int out = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) Die(name);
    if (stats) fstatat(AT_FDCWD, ".", &st, 0);
    if (pwrite(out, data, sizeof data, 0) != sizeof data) Die(name);
    close(out);
    char record[64];
    int length = std::snprintf(record, sizeof record, "\r%s  1024 bytes", name);
    if (mode != "no-record" && write(1, record, length) != length) Die("record");
    length = std::snprintf(record, sizeof record, "%s\r\n", name);
    if (mode != "no-log" && write(log, record, length) != length) Die("log");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[1] : "";
  if (what == "cut" && argc == 4) return Cut(argv[2], std::atol(argv[3]));
  if (what == "join" && argc == 3) return Join(argv[2]);
  if (what == "pieces" && argc == 4) return Pieces(argv[2], std::atoi(argv[3]));
  std::fputs("usage: floor cut WAY SHIFT | join WAY | pieces MODE N\n", stderr);
  return 2;
}
