#include "names/dir_lookup.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "names/dos_names.h"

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

}  // namespace

// The byte-wise smallest name of each file; names that are gone meanwhile
// are left out.
std::vector<std::string> DirLookup::DistinctFiles(const std::string& dir,
                                                  std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::vector<std::string> distinct;
  std::vector<FileId> seen;
  for (std::string& name : names) {
    FileId id;
    if (host_->Entry(dir + name, &id) != PathError::kNone) continue;
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    distinct.push_back(std::move(name));
  }
  return distinct;
}

DirLookup::Found DirLookup::Find(const std::string& dir, std::string_view given,
                                 std::string_view typed, std::string* entry, PathError* err) {
  std::string path = dir;
  path += typed;
  // The program's own spelling is taken whatever other spellings there are.
  PathError looked = host_->Entry(path, nullptr);
  if (looked == PathError::kNone) {
    entry->assign(typed);
    return Found::kEntry;
  }
  const auto failed = [err](PathError why) {
    *err = why;
    return Found::kFailed;
  };
  if (looked != PathError::kNoEntry) return failed(looked);

  FolderStamp now;
  looked = host_->Stamp(dir, &now);
  if (looked != PathError::kNone) return failed(looked);
  Cache* cache = Cached(dir);
  if (cache != nullptr && !cache->racy && cache->stamp == now) {
    const auto [first, last] =
        std::equal_range(cache->hashes.begin(), cache->hashes.end(), FoldedHash(given));
    if (first == last) return Found::kNone;
    if (last - first == 1) {
      // The one entry of this hash may well be spelled in one of these ways.
      for (const std::string& guess :
           {std::string(given), Spelled(given, false), Spelled(given, true)}) {
        if (guess == typed || !SameFolded(guess, given)) continue;
        if (host_->Entry(dir + guess, nullptr) == PathError::kNone) {
          *entry = guess;
          return Found::kEntry;
        }
      }
    }
  }
  std::vector<std::string> matches;
  looked = Scan(dir, given, &cache, &matches);
  if (looked != PathError::kNone) return failed(looked);
  size_t chosen = ChooseMatch(typed, matches);
  if (chosen == kSeveralMatch) {
    // Several spellings may still be one file.
    matches = DistinctFiles(dir, std::move(matches));
    chosen = ChooseMatch(typed, matches);
  }
  if (chosen == std::string_view::npos) return Found::kNone;
  if (chosen == kSeveralMatch) return Found::kSeveral;
  *entry = std::move(matches[chosen]);
  return Found::kEntry;
}

bool DirLookup::Current(const std::string& dir) {
  Cache* cache = Cached(dir);
  if (cache == nullptr || !cache->complete) return false;
  FolderStamp now;
  return host_->Stamp(dir, &now) == PathError::kNone && now == cache->stamp;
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
  // Whoever changed the folder before us may have left entries we do not
  // know of: then only a new reading will do. After our own change the stamp
  // is trusted, even though a change by someone else in the same clock tick
  // would go unseen until the folder changes again; without that, a program
  // creating files fast would read the folder for every name.
  cache->racy = !was_current || host_->Stamp(cache->dir, &cache->stamp) != PathError::kNone;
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

PathError DirLookup::Scan(const std::string& dir, std::string_view wanted, Cache** cache,
                          std::vector<std::string>* matches) {
  std::vector<uint64_t> hashes;
  matches->clear();
  FolderRead read;
  const PathError err = host_->List(
      dir,
      [&](std::string_view name) {
        hashes.push_back(FoldedHash(name));
        if (SameFolded(name, wanted)) matches->emplace_back(name);
      },
      &read);
  if (err != PathError::kNone) return err;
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
  std::sort(hashes.begin(), hashes.end());
  filled.hashes = std::move(hashes);
  filled.stamp = read.stamp;
  filled.complete = read.complete;
  filled.racy = !read.complete || !read.settled;
  return PathError::kNone;
}

}  // namespace splix
