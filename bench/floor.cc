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
//   floor restore MODE    joins the pieces listed in BIG.000 into OUT with the
//                         least calls a restore of many small pieces makes:
//                         bare (open, read, write, close), then each mode
//                         adds to the one before: fstat (of the piece),
//                         lstat (of its name first), hash (its XXH128 value
//                         against BIG.SUM), record (the status record on the
//                         standard output), sync (fsync of OUT and the folder
//                         at the end); record-only is bare with the record
//   floor aligned MODE    restores F from the pieces listed in F.000 into OUT
//                         by sharing their blocks (FICLONERANGE), with the
//                         least calls of a restore that reads nothing: clone
//                         (open, fstat, FICLONERANGE, close), then each mode
//                         adds to the one before: lstat (of its name first),
//                         record (the status record), sync (OUT made as
//                         OUT.$$$, fsync, renamed, fsync of the folder); then
//                         the rest of what splix does: pass (a first pass of
//                         lstat over the log, fcntl F_SETFL on each piece),
//                         countdown (a second write to the terminal after
//                         each clone, one record for each 32 KiB shared),
//                         all (OUT opened again after the rename, fsync of it
//                         and the folder again, opened and looked at again)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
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

std::string Whole(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(name);
  std::string text;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) Die(name);
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

int Hex(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

int Restore(const std::string& mode) {
  const std::array<std::string, 6> modes = {"bare", "fstat", "lstat", "hash", "record", "sync"};
  const auto level = std::find(modes.begin(), modes.end(), mode) - modes.begin();
  const bool record_only = mode == "record-only";
  if (level == static_cast<long>(modes.size()) && !record_only) Die(mode.c_str());
  const bool fstats = !record_only && level >= 1, lstats = !record_only && level >= 2;
  const bool hashes = !record_only && level >= 3, records = record_only || level >= 4;
  const bool syncs = !record_only && level >= 5;

  std::vector<std::string> names;
  const std::string log = Whole("BIG.000");
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    const size_t length = end - at - (end > at && log[end - 1] == '\r');
    if (log.compare(at, 4, "BIG.") == 0) names.emplace_back(log, at, length);
  }
  // The check file's lines, "<32 hex digits>  NAME", in the order of the log.
  std::vector<XXH128_canonical_t> values;
  std::string sums;
  if (hashes) {
    sums = Whole("BIG.SUM");
    for (size_t at = 0, end; (end = sums.find('\n', at)) != std::string::npos; at = end + 1) {
      XXH128_canonical_t value;
      for (int i = 0; i < 16; ++i) {
        value.digest[i] =
            static_cast<unsigned char>(Hex(sums[at + 2 * i]) << 4 | Hex(sums[at + 2 * i + 1]));
      }
      const size_t k = values.size();
      if (k >= names.size() || sums.compare(at + 34, end - at - 34, names[k]) != 0) Die("BIG.SUM");
      values.push_back(value);
    }
  }

  const int out = open("OUT", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) Die("OUT");
  struct stat st;
  for (size_t k = 0; k < names.size(); ++k) {
    const char* name = names[k].c_str();
    if (lstats &&
        (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))) {
      Die(name);
    }
    const int in = open(name, O_RDONLY | O_CLOEXEC);
    if (in < 0 || (fstats && fstat(in, &st) != 0)) Die(name);
    if (records) {
      char line[64];
      const int length =
          std::snprintf(line, sizeof line, "\r%s%10ld bytes", name, fstats ? st.st_size : 1024L);
      if (write(1, line, length) != length) Die("record");
    }
    // Without the size, one short read is taken for the end of a piece.
    const ssize_t n = read(in, buffer, fstats ? static_cast<size_t>(st.st_size) : sizeof buffer);
    if (n < 0 || (fstats && n != st.st_size)) Die(name);
    if (hashes) {
      XXH128_canonical_t value;
      XXH128_canonicalFromHash(&value, XXH3_128bits(buffer, static_cast<size_t>(n)));
      if (k >= values.size() || std::memcmp(&value, &values[k], sizeof value) != 0) Die(name);
    }
    if (write(out, buffer, static_cast<size_t>(n)) != n) Die("OUT");
    close(in);
  }
  if (syncs) {
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fsync(out) != 0 || folder < 0 || fsync(folder) != 0) Die("fsync");
    close(folder);
  }
  close(out);
  return 0;
}

int Aligned(const std::string& mode) {
  const std::array<std::string, 7> modes = {"clone", "lstat",     "record", "sync",
                                            "pass",  "countdown", "all"};
  const auto level = std::find(modes.begin(), modes.end(), mode) - modes.begin();
  if (level == static_cast<long>(modes.size())) Die(mode.c_str());
  const bool lstats = level >= 1, records = level >= 2, syncs = level >= 3, pass = level >= 4;
  const bool countdown = level >= 5, all = level >= 6;

  std::vector<std::string> names;
  const std::string log = Whole("F.000");
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    const size_t length = end - at - (end > at && log[end - 1] == '\r');
    if (log.compare(at, 2, "F.") == 0) names.emplace_back(log, at, length);
  }
  struct stat st;
  if (pass) {
    for (const std::string& name : names) {
      if (fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Die(name.c_str());
    }
  }
  const char* made = syncs ? "OUT.$$$" : "OUT";
  const int out = open(made, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) Die(made);
  unsigned long long to = 0;
  for (const std::string& piece : names) {
    const char* name = piece.c_str();
    if (lstats &&
        (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))) {
      Die(name);
    }
    const int in = open(name, O_RDONLY | O_CLOEXEC);
    if (in < 0 || fstat(in, &st) != 0) Die(name);
    if (pass && fcntl(in, F_SETFL, 0) != 0) Die("fcntl");
    if (records) {
      char line[64];
      const int length =
          std::snprintf(line, sizeof line, "\r%s%10ld bytes", name, static_cast<long>(st.st_size));
      if (write(1, line, length) != length) Die("record");
    }
    file_clone_range range = {};
    range.src_fd = in;
    range.src_length = static_cast<unsigned long long>(st.st_size);
    range.dest_offset = to;
    if (ioctl(out, FICLONERANGE, &range) != 0) Die("FICLONERANGE");
    to += range.src_length;
    if (countdown) {
      char lines[1024];
      int length = 0;
      for (long left = st.st_size - 32768; left > 0 && length < 1000; left -= 32768) {
        length +=
            std::snprintf(lines + length, sizeof lines - length, "\r%s%10ld bytes", name, left);
      }
      if (length > 0 && write(1, lines, length) != length) Die("countdown");
    }
    close(in);
  }
  if (syncs) {
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fsync(out) != 0 || renameat2(AT_FDCWD, made, AT_FDCWD, "OUT", RENAME_NOREPLACE) != 0 ||
        folder < 0 || fsync(folder) != 0) {
      Die("fsync");
    }
    close(folder);
  }
  close(out);
  if (all) {
    for (int again = 0; again < 2; ++again) {
      const int made = open("OUT", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (made < 0) Die("OUT");
      if (again == 0) {
        const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fsync(made) != 0 || folder < 0 || fsync(folder) != 0) Die("fsync");
        close(folder);
      } else if (fstat(made, &st) != 0 || fcntl(made, F_SETFL, 0) != 0) {
        Die("OUT");
      }
      close(made);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[1] : "";
  if (what == "cut" && argc == 4) return Cut(argv[2], std::atol(argv[3]));
  if (what == "join" && argc == 3) return Join(argv[2]);
  if (what == "pieces" && argc == 4) return Pieces(argv[2], std::atoi(argv[3]));
  if (what == "restore" && argc == 3) return Restore(argv[2]);
  if (what == "aligned" && argc == 3) return Aligned(argv[2]);
  std::fputs(
      "usage: floor cut WAY SHIFT | join WAY | pieces MODE N | restore MODE | aligned MODE\n",
      stderr);
  return 2;
}
