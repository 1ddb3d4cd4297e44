// Time inside the hash calls: 256 MiB through a 256 KiB buffer, with
// CheckValue::Add and with the library's plain and dispatching updates,
// alternating, medians of the CPU time. Built by hand, see docs/PERFORMANCE.md.
// usage: hash [RUNS [TIMES]]: TIMES x 256 MiB a run, given per 256 MiB
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "files/check_value.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#if defined(__x86_64__) && !defined(_WIN32) && !defined(XXH_INLINE_ALL)
#include <xxh_x86dispatch.h>
#define HAVE_DISPATCH 1
#endif

namespace {

// Divides kPer exactly, 1024 buffers to 256 MiB, so each loop below hashes kTotal bytes and no
// more.
constexpr size_t kBuffer = 256 << 10;
constexpr size_t kPer = 256 << 20;
size_t kTotal = kPer;  // a multiple, where the clock is coarse (wine)

// The clock counts the CPU time of the whole process, so time spent waiting or given to other
// programs stays out of the result.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  const int times = argc > 2 ? std::atoi(argv[2]) : 1;
  kTotal = kPer * static_cast<size_t>(times);
  std::vector<char> buffer(kBuffer);
  unsigned x = 12345;
  // A fixed seed gives the same bytes on each start. Bits 16 to 23 are taken because the lowest
  // bits of such a generator repeat after a short period.
  for (char& c : buffer) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  // Takes a part of each digest and is read by the return below, so the compiler can't drop the
  // hashing as unused.
  unsigned long long sink = 0;

  struct Way {
    const char* name;
    std::function<void()> hash;
    std::vector<double> times;
  };
  std::vector<Way> ways;
  ways.push_back({"CheckValue::Add",
                  [&] {
                    splix::CheckValue v;
                    for (size_t done = 0; done < kTotal; done += kBuffer)
                      v.Add(buffer.data(), kBuffer);
                    sink += v.Hex()[0];
                  },
                  {}});
  // One state serves both library ways: they run one after the other, and each resets it first.
  XXH3_state_t* state = XXH3_createState();
  ways.push_back({"XXH3_128bits_update",
                  [&] {
                    XXH3_128bits_reset(state);
                    for (size_t done = 0; done < kTotal; done += kBuffer)
                      XXH3_128bits_update(state, buffer.data(), kBuffer);
                    sink += XXH3_128bits_digest(state).low64;
                  },
                  {}});
#ifdef HAVE_DISPATCH
  ways.push_back({"XXH3_128bits_update_dispatch",
                  [&] {
                    XXH3_128bits_reset(state);
                    for (size_t done = 0; done < kTotal; done += kBuffer)
                      XXH3_128bits_update_dispatch(state, buffer.data(), kBuffer);
                    sink += XXH3_128bits_digest(state).low64;
                  },
                  {}});
#endif
  for (auto& w : ways) w.hash();  // warm-up
  for (int r = 0; r < runs; ++r) {
    // Going through the ways inside each run spreads a slow change of the machine's speed over all
    // of them.
    for (auto& w : ways) {
      const double t0 = CpuSeconds();
      w.hash();
      w.times.push_back(CpuSeconds() - t0);
    }
  }
  std::printf("instructions (CheckValue): %s\n", splix::CheckValue::Instructions());
  for (auto& w : ways) {
    std::sort(w.times.begin(), w.times.end());
    // With 9 runs this is index 4 of the sorted times; an even count takes the upper of the two
    // middle ones.
    const double med = w.times[w.times.size() / 2] / times;
    std::printf("%-30s %8.1f ms per 256 MiB  %6.2f GB/s  (min %.1f ms)\n", w.name, med * 1e3,
                kPer / med / 1e9, w.times.front() / times * 1e3);
  }
  XXH3_freeState(state);
  return sink == 42 ? 1 : 0;
}
