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
// Prints the wall seconds and the last piece's value, which must agree.
// Built by hand: g++ -std=c++20 -O2 bench/copy_ways.cc -lxxhash
// usage: copy_ways SOURCE DIR WAY [PIECE]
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
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: copy_ways SOURCE DIR WAY [PIECE]\n");
    return 2;
  }
  const std::string way = argv[3];
  const size_t piece = argc > 4 ? strtoul(argv[4], nullptr, 10) : 1024000;
  const int in = open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const bool writes = way != "read" && way != "readmap";
  const auto start = std::chrono::steady_clock::now();
  XXH128_hash_t value{};
  XXH3_state_t* state = XXH3_createState();
  for (size_t at = 0, k = 1; at < size; at += piece, ++k) {
    const size_t n = std::min(piece, size - at);
    const std::string name = std::string(argv[2]) + "/piece." + std::to_string(k);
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
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%-8s %.4f s %016llx%016llx\n", way.c_str(), seconds,
         static_cast<unsigned long long>(value.high64),
         static_cast<unsigned long long>(value.low64));
  return 0;
}
