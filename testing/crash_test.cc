// Crashes a cut and a restore during each call they make on the host, and
// looks at the disks that a journaling file system could leave then
// (CrashHost): every metadata prefix from the last commit on, and the bytes
// not synced come back as written, lost or zeros (each way for each file
// when few are not synced; otherwise for all at once, or for one of them
// alone). The file's bytes must survive each crash, where they were
// or in pieces that a restore (`/R name /N`) turns back into them exactly;
// a restore never gives other bytes, neither under the file's name nor with
// exit code 0, and ends with 0 or 4.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "names/named_files.h"
#include "testing/crash_host.h"
#include "testing/files_test_util.h"
#include "testing/operation_test_util.h"
#include "testing/run_test_util.h"

namespace splix {
namespace {

using Data = CrashHost::Data;
using Disk = std::map<std::string, std::string>;

constexpr char kFile[] = "disk/A.BIN";
constexpr size_t kToldOfEachKind = 6;

// The file that is cut and restored: its bytes and the size of its pieces.
struct Case {
  std::string bytes;
  std::string size;  // as the command line gives it
  size_t pieces;
};

// 5000 bytes in pieces of 1 K, each written at once.
const Case& Small() {
  static const Case c{files_test::NoCr(5000, 7), "1", 5};
  return c;
}

// 70000 bytes in pieces of 40 K, each written a buffer at a time.
const Case& Large() {
  static const Case c{files_test::NoCr(70000, 8), "40", 2};
  return c;
}

// Runs splix with the command tail `tail` (upper case) on the files of
// `host`, reading no key: the exit code, and in *out what it wrote.
int32_t Splix(Host* host, const std::string& tail, std::string* out = nullptr) {
  NamedFiles files(host);
  run_test::ScriptedTerminal terminal;
  run_test::TestRun t(&files, &terminal);
  // As Main takes it: the answer on the command line, in upper case there.
  t.run.console.given = ParseCommandLine(tail).given;
  const int32_t code = t.Command(tail);
  if (out != nullptr) *out = t.out.bytes;
  return code;
}

std::string Leaf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// What a restore of the pieces after a crash came to.
struct Recovery {
  int32_t code = -1;
  std::optional<std::string> restored;
  std::string said;  // its first complaint, if any
};

Recovery Recover(MemoryHost* host) {
  Recovery r;
  std::string out;
  r.code = Splix(host, " /R DISK\\A.BIN /N", &out);
  r.restored = host->Get(kFile);
  const std::vector<std::string> lines = op_test::ScreenLines(out);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(kPrefix, 0) != 0) continue;
    r.said = lines[i].substr(kPrefix.size());
    const size_t name =
        i + 1 < lines.size() ? lines[i + 1].find_first_not_of(' ') : std::string::npos;
    if (name != std::string::npos) r.said += " " + lines[i + 1].substr(name);
    break;
  }
  return r;
}

constexpr char kWrongWithZero[] = "a restore exits 0 with a wrong file";

// A broken crash state: its kind, and what was found.
struct Broken {
  std::string kind;
  std::string found;
};

std::string Told(const Recovery& r) {
  std::string told = "the restore exits " + std::to_string(r.code);
  if (r.restored) told += " with " + std::to_string(r.restored->size()) + " bytes";
  if (!r.said.empty()) told += ": " + r.said;
  return told;
}

// What is wrong with the disk `disk` after a crash of a cut (`cut`) or a
// restore of `original`; `restart` gives a host holding it. After a cut the
// pieces are restored as if the original were gone too, as its owner may
// delete it once the set is there: whether or not the original survived,
// the set must never restore into other bytes.
std::optional<Broken> Judge(const Disk& disk, bool cut, const std::string& original,
                            const std::function<std::unique_ptr<MemoryHost>()>& restart) {
  const auto file = disk.find(kFile);
  const bool there = file != disk.end();
  if (there && file->second != original) {
    return Broken{cut ? "the original differs" : "a wrong file under the restored file's name",
                  std::to_string(file->second.size()) + " bytes there"};
  }
  if (there && !cut) return std::nullopt;
  const std::unique_ptr<MemoryHost> host = restart();
  host->Delete(kFile);
  const Recovery r = Recover(host.get());
  if (r.code == 0 && r.restored == original) return std::nullopt;
  if (r.code == 0) return Broken{kWrongWithZero, Told(r)};
  if (r.code != 4) return Broken{"a restore exits " + std::to_string(r.code), Told(r)};
  if (there) return std::nullopt;
  return Broken{cut ? "the original is gone and the pieces do not restore it"
                    : "no restored file and the pieces do not restore it",
                Told(r)};
}

// One way to come back from a crash, told.
struct Sample {
  CrashHost::Crash crash;
  std::string told;
};

// A crash during call k with m metadata operations on the disk and the bytes
// not synced coming back as `data`, but for the file `inode` as `alone`.
CrashHost::Crash At(size_t k, size_t m, Data data, uint64_t inode = 0, Data alone = Data::kLive) {
  CrashHost::Crash crash;
  crash.call = k;
  crash.metadata = m;
  crash.data = data;
  if (inode != 0) crash.files[inode] = alone;
  return crash;
}

const char* Told(Data data) {
  switch (data) {
    case Data::kLive:
      return "as written";
    case Data::kLost:
      return "lost";
    case Data::kZeros:
      return "zeros";
  }
  return "?";
}

// The data variants looked at for a crash during call k with m metadata
// operations on the disk: for up to three files not synced, each way for
// each of them; for more, every file as written, lost or zeros, and each
// alone lost or zeros, or alone as written.
std::vector<Sample> Samples(const CrashHost& host, size_t k, size_t m) {
  constexpr Data kEach[] = {Data::kLive, Data::kLost, Data::kZeros};
  const std::vector<CrashHost::Unsynced> unsynced = host.UnsyncedAt(At(k, m, Data::kLive));
  std::vector<Sample> samples;
  if (unsynced.empty()) {
    samples.push_back({At(k, m, Data::kLive), "all synced"});
    return samples;
  }
  if (unsynced.size() <= 3) {
    size_t ways = 1;
    for (size_t i = 0; i < unsynced.size(); ++i) ways *= 3;
    for (size_t way = 0; way < ways; ++way) {
      Sample sample{At(k, m, Data::kLive), ""};
      size_t digits = way;
      for (const CrashHost::Unsynced& file : unsynced) {
        const Data data = kEach[digits % 3];
        digits /= 3;
        sample.crash.files[file.inode] = data;
        sample.told += (sample.told.empty() ? "" : ", ") + Leaf(file.path) + " " + Told(data);
      }
      samples.push_back(std::move(sample));
    }
    return samples;
  }
  for (const Data data : kEach)
    samples.push_back({At(k, m, data), std::string("all ") + Told(data)});
  for (const CrashHost::Unsynced& file : unsynced) {
    const std::string name = Leaf(file.path);
    samples.push_back({At(k, m, Data::kLive, file.inode, Data::kLost), name + " lost"});
    samples.push_back({At(k, m, Data::kLive, file.inode, Data::kZeros), name + " zeros"});
    samples.push_back({At(k, m, Data::kLost, file.inode, Data::kLive), name + " alone as written"});
  }
  return samples;
}

// The files of `disk`, with their sizes; '!' marks those whose bytes differ
// from what the program had written (`live`).
std::string Files(const Disk& disk, const Disk& live) {
  std::string files;
  for (const auto& [path, bytes] : disk) {
    if (!files.empty()) files += ", ";
    const auto written = live.find(path);
    files += Leaf(path) + " " + std::to_string(bytes.size()) +
             (written == live.end() || written->second != bytes ? "!" : "");
  }
  return files.empty() ? "no files" : files;
}

// How the file at `path` on `disk` compares with what the program had
// written (`live`).
std::string Condition(const Disk& disk, const Disk& live, const std::string& path) {
  const auto found = disk.find(path);
  if (found == disk.end()) return "absent";
  const std::string& bytes = found->second;
  const auto written = live.find(path);
  if (written != live.end() && written->second == bytes) return "as written";
  if (bytes.empty()) return "empty";
  if (bytes.find_first_not_of('\0') == std::string::npos) return "zeros";
  if (written != live.end() && written->second.starts_with(bytes)) return "short";
  return "other";
}

// The same for the pieces: each way they are.
std::string PiecesCondition(const Disk& disk, const Disk& live) {
  std::set<std::string> conditions;
  for (const auto& [path, bytes] : disk) {
    const std::string name = Leaf(path);
    if (name.size() == 5 && name.starts_with("A.") && name != "A.000" && name != "A.SUM" &&
        name != "A.BIN" && name != "A.$$$") {
      conditions.insert(Condition(disk, live, path));
    }
  }
  std::string told;
  for (const std::string& condition : conditions) told += (told.empty() ? "" : "/") + condition;
  return told.empty() ? "none" : told;
}

// Every crash state of the run that `host` recorded, and those broken.
struct Scan {
  size_t calls = 0;
  size_t points = 0;                    // crash points that leave disks of their own
  size_t states = 0;                    // crash points, metadata prefixes and data variants
  size_t distinct = 0;                  // disks
  std::map<std::string, size_t> kinds;  // broken states by kind
  // The same by what the set was like, against what the program had written.
  std::map<std::string, std::map<std::string, size_t>> ways;
  std::map<std::string, std::vector<std::string>> told;  // the first of each way, a few

  std::string Report(const std::string& scenario) const {
    std::string report = scenario + ": " + std::to_string(calls) + " host calls, " +
                         std::to_string(points) + " crash points of their own, " +
                         std::to_string(states) + " crash states, " + std::to_string(distinct) +
                         " disks; broken:";
    for (const auto& [kind, count] : kinds) {
      report += "\n  " + std::to_string(count) + " states: " + kind + "; the set:";
      for (const auto& [way, n] : ways.at(kind)) {
        report += "\n    " + std::to_string(n) + " with " + way;
      }
      report += "\n  the first of each, up to " + std::to_string(kToldOfEachKind) + ":";
      for (const std::string& one : told.at(kind)) report += "\n    " + one;
    }
    return report +
           "\n(k: the crash during host call k; m: the metadata operations on the disk;"
           " '!': bytes other than the program had written)";
  }
};

Scan ScanCrashes(const CrashHost& host, bool cut, const std::string& original) {
  Scan scan;
  scan.calls = host.calls();
  std::map<Disk, std::optional<Broken>> judged;
  for (size_t k = 0; k <= host.calls(); ++k) {
    if (k > 0 && host.ChangesBefore(k) == host.ChangesBefore(k - 1)) continue;
    size_t last = k;  // the crash points alike
    while (last < host.calls() && host.ChangesBefore(last + 1) == host.ChangesBefore(k)) ++last;
    ++scan.points;
    const size_t most = host.MetadataBefore(k);
    const size_t least = host.CommittedBefore(k);
    const Disk live = host.Disk(At(k, most, Data::kLive));
    for (size_t m = least; m <= most; ++m) {
      for (const Sample& sample : Samples(host, k, m)) {
        ++scan.states;
        const Disk disk = host.Disk(sample.crash);
        auto found = judged.find(disk);
        if (found == judged.end()) {
          ++scan.distinct;
          found = judged
                      .emplace(disk, Judge(disk, cut, original,
                                           [&host, &sample] { return host.Restart(sample.crash); }))
                      .first;
        }
        if (!found->second) continue;
        const Broken& broken = *found->second;
        ++scan.kinds[broken.kind];
        // What the set was like, and the first state so.
        const std::string way = "log " + Condition(disk, live, "disk/A.000") + ", check file " +
                                Condition(disk, live, "disk/A.SUM") + ", pieces " +
                                PiecesCondition(disk, live);
        if (scan.ways[broken.kind][way]++ > 0 || scan.told[broken.kind].size() >= kToldOfEachKind) {
          continue;
        }
        std::string at = k < host.calls() ? "k=" + std::to_string(k) + " " + host.Call(k)
                                          : "k=" + std::to_string(k) + " after the run";
        if (last > k) at += " (alike to k=" + std::to_string(last) + ")";
        if (k > 0) at += ", after " + host.Call(k - 1);
        scan.told[broken.kind].push_back(
            at + "; m=" + std::to_string(m) + " of " + std::to_string(least) + ".." +
            std::to_string(most) + (m > 0 ? " (last: " + host.Metadata(m - 1) + ")" : "") + "; " +
            sample.told + "; " + Files(disk, live) + "; " + broken.found);
      }
    }
  }
  return scan;
}

// A cut of A.BIN that deletes the original (`yes`) or keeps it, crashed at
// each call.
void CrashCut(const Case& c, bool yes) {
  CrashHost host;
  host.live().Put(kFile, c.bytes);
  host.Record();
  std::string out;
  ASSERT_EQ(Splix(&host, " /C DISK\\A.BIN " + c.size + (yes ? " /Y" : " /N"), &out), 0) << out;
  ASSERT_EQ(host.live().Get(kFile), yes ? std::nullopt : std::optional(c.bytes));
  ASSERT_EQ(host.live().Names("disk").size(), c.pieces + (yes ? 2 : 3));
  const Scan scan = ScanCrashes(host, true, c.bytes);
  EXPECT_TRUE(scan.kinds.empty()) << scan.Report("cut into pieces of " + c.size + " K " +
                                                 (yes ? "/Y" : "/N"));
}

// A restore of the pieces that an untraced cut left, deleting them (`yes`)
// or keeping them, crashed at each call.
void CrashRestore(const Case& c, bool yes) {
  CrashHost host;
  host.live().Put(kFile, c.bytes);
  std::string out;
  ASSERT_EQ(Splix(&host.live(), " /C DISK\\A.BIN " + c.size + " /Y", &out), 0) << out;
  ASSERT_FALSE(host.live().Get(kFile));
  host.Record();
  ASSERT_EQ(Splix(&host, std::string(" /R DISK\\A.BIN ") + (yes ? "/Y" : "/N"), &out), 0) << out;
  ASSERT_EQ(host.live().Get(kFile), c.bytes);
  ASSERT_EQ(host.live().Names("disk").size(), yes ? 1 : c.pieces + 3);
  const Scan scan = ScanCrashes(host, false, c.bytes);
  EXPECT_TRUE(scan.kinds.empty()) << scan.Report("restore of pieces of " + c.size + " K " +
                                                 (yes ? "/Y" : "/N"));
}

TEST(CrashTest, ACutThatDeletesTheOriginal) {
  CrashCut(Small(), true);
}

TEST(CrashTest, ACutThatKeepsTheOriginal) {
  CrashCut(Small(), false);
}

TEST(CrashTest, ARestoreThatDeletesThePieces) {
  CrashRestore(Small(), true);
}

TEST(CrashTest, ARestoreThatKeepsThePieces) {
  CrashRestore(Small(), false);
}

TEST(CrashTest, ACutWritingEachPieceInSeveralWrites) {
  CrashCut(Large(), true);
}

TEST(CrashTest, ARestoreWritingEachPieceInSeveralWrites) {
  CrashRestore(Large(), true);
}

}  // namespace
}  // namespace splix
