// The ways a copy with a check value could take, without the program
// around them: the source cut into pieces of PIECE bytes (1024000 by
// default; 1024001 puts every later piece off its blocks), each copied into
// a new file of DIR with its XXH128 value taken, by WAY:
//
//   buffer   pread into a 256 KiB buffer, hash it, pwrite it (the program's)
//   mapped   hash the source through a read-only mapping, pwrite from it
//   populate the same, the mapping filled at once (MAP_POPULATE)
//   host     copy_file_range, then hash the target through a mapping
//   both     hash through a mapping, copy_file_range in 256 KiB steps
//   read     only hash the source, through the buffer (no target)
//   readmap  only hash the source, through a mapping (no target)
//
// With SYNCS the pieces are named DIR/F.001 ... and a cut's other files
// follow the copy: a log line for each piece in DIR/F.$$$, an `xxhsum -H2`
// line in DIR/F.SUM, the syncs SYNCS names, then F.$$$ renamed to F.000:
//
//   none      no sync (what split and xxhsum do)
//   program   fsync F.SUM, the folder, F.$$$, the folder (the cut's four)
//   onedir    fsync F.SUM, F.$$$, then the folder once
//   datasync  fdatasync F.SUM, fsync the folder, fdatasync F.$$$, the folder
//   tmpfirst  fsync F.$$$, the folder, F.SUM, the folder
//   files     fsync F.SUM, F.$$$, no folder
//   syncfs    one syncfs
//   sum, log, folder  fsync F.SUM, F.$$$ or the folder alone
//   pause     no sync, 60 ms asleep instead (what the device is written
//             meanwhile without one)
//
// Prints the wall seconds and the last piece's value, which must agree;
// with SYNCS also the seconds inside the syncs and, when the environment's
// SECTORS names a device's stat file (/sys/block/loop0/stat), the MiB
// written to it before the syncs and during them.
// Built by hand: g++ -std=c++20 -O2 bench/copy_ways.cc -lxxhash
// usage: copy_ways SOURCE DIR WAY [PIECE [SYNCS]]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kBuffer = 256 << 10;
char buffer[kBuffer];

// A read-only mapping of `n` bytes of `fd` from `at` on.
struct Mapped {
  Mapped(int fd, size_t at, size_t n, bool populate) {
    const size_t page = at & ~size_t{4095};
    length = n + (at - page);
    base = static_cast<char*>(mmap(nullptr, length, PROT_READ,
                                   MAP_SHARED | (populate ? MAP_POPULATE : 0), fd,
                                   static_cast<off_t>(page)));
    if (base == MAP_FAILED) {
      perror("mmap");
      exit(1);
    }
    bytes = base + (at - page);
  }
  ~Mapped() { munmap(base, length); }
  char* base;
  size_t length;
  const char* bytes;
};

void Put(int out, const char* from, size_t n, size_t at) {
  while (n > 0) {
    const ssize_t done = pwrite(out, from, n, static_cast<off_t>(at));
    if (done <= 0) {
      perror("pwrite");
      exit(1);
    }
    from += done, at += static_cast<size_t>(done), n -= static_cast<size_t>(done);
  }
}

// Sectors written so far to the device whose stat file SECTORS names; 0
// without one.
long long SectorsWritten() {
  const char* stat = getenv("SECTORS");
  if (stat == nullptr) return 0;
  std::ifstream in(stat);
  long long field = 0;
  for (int i = 0; i < 7 && in >> field; ++i) {
  }
  return field;
}

double Mib(long long sectors) {
  return static_cast<double>(sectors) * 512 / 1048576;
}

void Sync(int fd, bool data_only) {
  if ((data_only ? fdatasync(fd) : fsync(fd)) != 0) {
    perror("fsync");
    exit(1);
  }
}

// Writes `text` into the new file `name` and closes it.
void WriteNew(const std::string& name, const std::string& text) {
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    perror(name.c_str());
    exit(1);
  }
  Put(fd, text.data(), text.size(), 0);
  close(fd);
}

// The syncs `syncs` names on DIR/F.SUM, DIR/F.$$$ and DIR, each file
// opened again as the program does.
void SyncAfterTheCut(const std::string& dir, const std::string& syncs) {
  const auto file = [&](const char* leaf, bool data_only) {
    const int fd = open((dir + "/" + leaf).c_str(), O_RDONLY);
    if (fd < 0) {
      perror(leaf);
      exit(1);
    }
    Sync(fd, data_only);
    close(fd);
  };
  const auto folder = [&] {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
      perror(dir.c_str());
      exit(1);
    }
    Sync(fd, false);
    close(fd);
  };
  if (syncs == "none") return;
  if (syncs == "program" || syncs == "datasync") {
    file("F.SUM", syncs == "datasync");
    folder();
    file("F.$$$", syncs == "datasync");
    folder();
  } else if (syncs == "onedir" || syncs == "files") {
    file("F.SUM", false);
    file("F.$$$", false);
    if (syncs == "onedir") folder();
  } else if (syncs == "tmpfirst") {
    file("F.$$$", false);
    folder();
    file("F.SUM", false);
    folder();
  } else if (syncs == "sum") {
    file("F.SUM", false);
  } else if (syncs == "log") {
    file("F.$$$", false);
  } else if (syncs == "folder") {
    folder();
  } else if (syncs == "pause") {
    usleep(60000);
  } else if (syncs == "syncfs") {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || syncfs(fd) != 0) {
      perror("syncfs");
      exit(1);
    }
    close(fd);
  } else {
    fprintf(stderr, "copy_ways: unknown syncs %s\n", syncs.c_str());
    exit(2);
  }
}

std::string Hex(XXH128_hash_t value) {
  char text[33];
  snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(value.high64),
           static_cast<unsigned long long>(value.low64));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: copy_ways SOURCE DIR WAY [PIECE [SYNCS]]\n");
    return 2;
  }
  const std::string way = argv[3];
  const size_t piece = argc > 4 ? strtoul(argv[4], nullptr, 10) : 1024000;
  const std::string syncs = argc > 5 ? argv[5] : "";
  const std::string dir = argv[2];
  std::string log;
  std::string sums;
  const int in = open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const bool writes = way != "read" && way != "readmap";
  const long long at_start = SectorsWritten();
  const auto start = std::chrono::steady_clock::now();
  XXH128_hash_t value{};
  XXH3_state_t* state = XXH3_createState();
  for (size_t at = 0, k = 1; at < size; at += piece, ++k) {
    const size_t n = std::min(piece, size - at);
    char number[8];
    snprintf(number, sizeof number, "%03zu", k);
    const std::string leaf =
        syncs.empty() ? "piece." + std::to_string(k) : "F." + std::string(number);
    const std::string name = dir + "/" + leaf;
    const int out = writes ? open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644) : -1;
    if (writes && out < 0) {
      perror(name.c_str());
      return 1;
    }
    XXH3_128bits_reset(state);
    if (way == "buffer" || way == "read") {
      for (size_t done = 0; done < n;) {
        const ssize_t got =
            pread(in, buffer, std::min(kBuffer, n - done), static_cast<off_t>(at + done));
        if (got <= 0) return 1;
        XXH3_128bits_update(state, buffer, static_cast<size_t>(got));
        if (writes) Put(out, buffer, static_cast<size_t>(got), done);
        done += static_cast<size_t>(got);
      }
    } else if (way == "mapped" || way == "populate" || way == "readmap") {
      const Mapped map(in, at, n, way == "populate");
      for (size_t done = 0; done < n;) {
        const size_t part = std::min(kBuffer, n - done);
        XXH3_128bits_update(state, map.bytes + done, part);
        if (writes) Put(out, map.bytes + done, part, done);
        done += part;
      }
    } else if (way == "host") {
      off_t from = static_cast<off_t>(at), to = 0;
      for (size_t done = 0; done < n;) {
        const ssize_t got = copy_file_range(in, &from, out, &to, n - done, 0);
        if (got <= 0) return 1;
        done += static_cast<size_t>(got);
      }
      const Mapped map(out, 0, n, true);
      XXH3_128bits_update(state, map.bytes, n);
    } else if (way == "both") {
      const Mapped map(in, at, n, true);
      off_t from = static_cast<off_t>(at), to = 0;
      for (size_t done = 0; done < n;) {
        const size_t part = std::min(kBuffer, n - done);
        XXH3_128bits_update(state, map.bytes + done, part);
        const ssize_t got = copy_file_range(in, &from, out, &to, part, 0);
        if (got <= 0) return 1;
        done += static_cast<size_t>(got);
      }
    } else {
      fprintf(stderr, "copy_ways: unknown way %s\n", way.c_str());
      return 2;
    }
    value = XXH3_128bits_digest(state);
    if (writes) close(out);
    log += leaf + " " + std::to_string(n) + "\r\n";
    sums += Hex(value) + "  " + leaf + "\n";
  }
  double in_syncs = 0;
  long long before = 0, during = 0;
  if (!syncs.empty()) {
    WriteNew(dir + "/F.$$$", log);
    WriteNew(dir + "/F.SUM", sums);
    before = SectorsWritten() - at_start;
    const auto synced = std::chrono::steady_clock::now();
    SyncAfterTheCut(dir, syncs);
    in_syncs = std::chrono::duration<double>(std::chrono::steady_clock::now() - synced).count();
    during = SectorsWritten() - at_start - before;
    if (rename((dir + "/F.$$$").c_str(), (dir + "/F.000").c_str()) != 0) {
      perror("rename");
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%-8s %.4f s %s", way.c_str(), seconds, Hex(value).c_str());
  if (!syncs.empty()) {
    printf(" %s: syncs %.4f s, MiB written before them %.1f, during them %.1f", syncs.c_str(),
           in_syncs, Mib(before), Mib(during));
  }
  printf("\n");
  return 0;
}
