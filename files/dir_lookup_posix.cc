#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "files/dir_lookup.h"
#include "files/dos_names.h"

namespace splix {
namespace {

constexpr size_t kMaxCaches = 4;

std::string Spelled(std::string_view name, bool upper) {
  std::string out(name);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

timespec Now() {
  timespec now = {};
#ifdef CLOCK_REALTIME_COARSE
  clock_gettime(CLOCK_REALTIME_COARSE, &now);  // the clock file times are taken from
#else
  clock_gettime(CLOCK_REALTIME, &now);
#endif
  return now;
}

// Whether a change made after `now` could still leave the modification time
// `mtime` as it is. Whole seconds suggest a file system with coarse times
// (FAT keeps two seconds).
bool TooRecent(const timespec& mtime, const timespec& now) {
  const long grain = mtime.tv_nsec == 0 ? 0 : 10'000'000;
  timespec limit = mtime;
  if (grain == 0) {
    limit.tv_sec += 2;
  } else {
    limit.tv_nsec += grain;
    if (limit.tv_nsec >= 1'000'000'000) {
      limit.tv_nsec -= 1'000'000'000;
      ++limit.tv_sec;
    }
  }
  return now.tv_sec < limit.tv_sec || (now.tv_sec == limit.tv_sec && now.tv_nsec < limit.tv_nsec);
}

// Of `names` in `dir`, one name for each file, the byte-wise smallest of its
// names; names that are gone meanwhile are left out.
std::vector<std::string> DistinctFiles(const std::string& dir, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::vector<std::string> distinct;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (std::string& name : names) {
    struct stat st;
    if (lstat((dir + name).c_str(), &st) != 0) continue;
    const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    distinct.push_back(std::move(name));
  }
  return distinct;
}

}  // namespace

int DirLookup::Find(const std::string& dir, std::string_view given, std::string_view typed,
                    std::string* entry) {
  struct stat st;
  std::string path = dir;
  path += typed;
  // The program's own spelling is taken whatever other spellings there are.
  if (lstat(path.c_str(), &st) == 0) {
    entry->assign(typed);
    return 0;
  }
  if (errno != ENOENT) return errno;

  Stamp now;
  int err = StampOf(dir, &now);
  if (err != 0) return err;
  Cache* cache = Cached(dir);
  if (cache != nullptr && !cache->racy && Same(cache->stamp, now)) {
    const auto [first, last] =
        std::equal_range(cache->hashes.begin(), cache->hashes.end(), FoldedHash(given));
    if (first == last) return ENOENT;
    if (last - first == 1) {
      // The one entry of this hash may well be spelled in one of these ways.
      for (const std::string& guess :
           {std::string(given), Spelled(given, false), Spelled(given, true)}) {
        if (guess == typed || !SameFolded(guess, given)) continue;
        path = dir + guess;
        if (lstat(path.c_str(), &st) == 0) {
          *entry = guess;
          return 0;
        }
      }
    }
  }
  std::vector<std::string> matches;
  err = Scan(dir, given, &cache, &matches);
  if (err != 0) return err;
  size_t chosen = ChooseMatch(typed, matches);
  if (chosen == kSeveralMatch) {
    // Several spellings may still be one file.
    matches = DistinctFiles(dir, std::move(matches));
    chosen = ChooseMatch(typed, matches);
  }
  if (chosen == std::string_view::npos) return ENOENT;
  if (chosen == kSeveralMatch) return kSeveralFiles;
  *entry = std::move(matches[chosen]);
  return 0;
}

bool DirLookup::Current(const std::string& dir) {
  Cache* cache = Cached(dir);
  if (cache == nullptr || !cache->complete) return false;
  Stamp now;
  return StampOf(dir, &now) == 0 && Same(now, cache->stamp);
}

void DirLookup::Added(const std::string& dir, std::string_view name, bool was_current) {
  Cache* cache = Cached(dir);
  if (cache == nullptr) return;
  if (was_current) {
    const uint64_t hash = FoldedHash(name);
    cache->hashes.insert(std::upper_bound(cache->hashes.begin(), cache->hashes.end(), hash), hash);
  }
  Refresh(cache, was_current);
}

void DirLookup::Removed(const std::string& dir, std::string_view name, bool was_current) {
  Cache* cache = Cached(dir);
  if (cache == nullptr) return;
  if (was_current) {
    const uint64_t hash = FoldedHash(name);
    const auto at = std::lower_bound(cache->hashes.begin(), cache->hashes.end(), hash);
    if (at != cache->hashes.end() && *at == hash) cache->hashes.erase(at);
  }
  Refresh(cache, was_current);
}

void DirLookup::Refresh(Cache* cache, bool was_current) {
  // Whoever changed the directory before us may have left entries we do not
  // know of: then only a new scan will do. After our own change the stamp is
  // trusted, even though a change by someone else in the same clock tick
  // would go unseen until the directory changes again; without that, a
  // program creating files fast would read the directory for every name.
  cache->racy = !was_current || StampOf(cache->dir, &cache->stamp) != 0;
}

int DirLookup::StampOf(const std::string& dir, Stamp* stamp) {
  struct stat st;
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  stamp->dev = st.st_dev;
  stamp->ino = st.st_ino;
  stamp->mtime = st.st_mtim;
  stamp->ctime = st.st_ctim;
  stamp->size = st.st_size;
  return 0;
}

bool DirLookup::Same(const Stamp& a, const Stamp& b) {
  return a.dev == b.dev && a.ino == b.ino && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec &&
         a.ctime.tv_nsec == b.ctime.tv_nsec && a.size == b.size;
}

DirLookup::Cache* DirLookup::Cached(const std::string& dir) {
  for (Cache& cache : caches_) {
    if (cache.dir == dir) {
      cache.last_use = ++uses_;
      return &cache;
    }
  }
  return nullptr;
}

int DirLookup::Scan(const std::string& dir, std::string_view wanted, Cache** cache,
                    std::vector<std::string>* matches) {
  const timespec start = Now();
  Stamp stamp;
  int err = StampOf(dir, &stamp);
  if (err != 0) return err;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) return errno;
  ++scans_;

  if (*cache == nullptr) {
    if (caches_.size() < kMaxCaches) {
      caches_.emplace_back();
      *cache = &caches_.back();
    } else {
      *cache = &*std::min_element(
          caches_.begin(), caches_.end(),
          [](const Cache& a, const Cache& b) { return a.last_use < b.last_use; });
    }
    (*cache)->dir = dir;
    (*cache)->last_use = ++uses_;
  }
  Cache& filled = **cache;
  filled.hashes.clear();
  matches->clear();
  bool complete = true;
  // A directory that cannot be read holds, as far as we can tell, only the
  // names that lstat finds as given.
  if (stream != nullptr) {
    while (true) {
      errno = 0;
      const dirent* item = readdir(stream);
      if (item == nullptr) {
        complete = errno == 0;
        break;
      }
      const std::string_view name = item->d_name;
      filled.hashes.push_back(FoldedHash(name));
      if (SameFolded(name, wanted)) matches->emplace_back(name);
    }
    closedir(stream);
  }
  std::sort(filled.hashes.begin(), filled.hashes.end());
  filled.stamp = stamp;
  filled.complete = complete;
  filled.racy = !complete || TooRecent(stamp.mtime, start);
  return 0;
}

}  // namespace splix
