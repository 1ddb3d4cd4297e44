/*
 * Makes chosen file calls fail, throw or wait, following rules given as text. Parse turns the text
 * into rules, and Fault counts each call against those that match and says whether one fires.
 * Calls on a channel carry no name, so Open remembers the name of each channel and Before looks it
 * up, dropping it again when the channel closes. Copies, size queries and closing everything have
 * methods of their own, because a rule's result there is not simply the call's status.
 */
#include "testing/fault_files.h"

#include <charconv>
#include <chrono>
#include <new>
#include <thread>

#include "names/dos_names.h"

namespace splix {
namespace {

// Strips spaces only, no tabs. The result is a view into the given text and lives no longer than
// that.
std::string_view Trim(std::string_view s) {
  const size_t begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

// The whole text must be a number that fits: "12x" fails as the parse stops early, and an overflow
// sets ec. A leading minus is taken, a leading plus is not.
bool ToInt(std::string_view text, int32_t* value) {
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && stop == end;
}

// Whether a rule for `rule_name` (empty: every name) applies to a call on
// `name` or, when given, `other`.
bool NameMatches(std::string_view rule_name, std::string_view name, std::string_view other) {
  return rule_name.empty() || SameFolded(rule_name, name) ||
         (!other.empty() && SameFolded(rule_name, other));
}

bool Fail(std::string* error, std::string_view why, std::string_view rule) {
  if (error != nullptr) *error = std::string(why) + ": \"" + std::string(rule) + "\"";
  return false;
}

}  // namespace

// A rule reads OP:NAME#N=VALUE, with name and count optional. "read:A.000#2=5" gives status 5 to
// the second read of A.000. On an error the rules set before stay in force, as rules_ is replaced
// only at the end.
bool FaultFiles::Parse(std::string_view rules, std::string* error) {
  static constexpr struct {
    std::string_view word;
    Op op;
  } kOps[] = {
      {"query", Op::kQuery},     {"open", Op::kOpen},         {"read", Op::kRead},
      {"write", Op::kWrite},     {"readline", Op::kReadLine}, {"writeline", Op::kWriteLine},
      {"close", Op::kClose},     {"delete", Op::kDelete},     {"rewind", Op::kRewind},
      {"rename", Op::kRename},   {"persist", Op::kPersist},   {"copy", Op::kCopy},
      {"largest", Op::kLargest}, {"room", Op::kRoom},         {"narrow", Op::kNarrow},
  };
  std::vector<Rule> parsed;
  size_t begin = 0;
  // When begin equals the size the last part is empty and is skipped, so a trailing semicolon does
  // no harm, and an empty text clears the rules.
  while (begin <= rules.size()) {
    size_t end = rules.find(';', begin);
    if (end == std::string_view::npos) end = rules.size();
    const std::string_view text = Trim(rules.substr(begin, end - begin));
    begin = end + 1;
    if (text.empty()) continue;

    Rule rule{};
    // The last equals sign divides, so a name may contain one itself.
    const size_t equals = text.rfind('=');
    if (equals == std::string_view::npos) return Fail(error, "no '=STATUS'", text);
    const std::string_view value = Trim(text.substr(equals + 1));
    rule.throws = value == "bad_alloc";
    if (value.starts_with('+')) {
      // The plus is cut off because ToInt would refuse it. A delay of 0 must not get through,
      // since delay_ms of 0 marks a rule that is not a delay.
      if (!ToInt(value.substr(1), &rule.delay_ms) || rule.delay_ms < 1) {
        return Fail(error, "+MS needs a count of milliseconds from 1", text);
      }
    } else if (!rule.throws && !ToInt(value, &rule.status)) {
      return Fail(error, "the status is not a number or bad_alloc", text);
    }
    std::string_view left = Trim(text.substr(0, equals));
    // The count is taken off the end before the name is looked for, or it would become part of the
    // name. Without one nth stays 0, which means every call.
    const size_t hash = left.rfind('#');
    if (hash != std::string_view::npos) {
      if (!ToInt(Trim(left.substr(hash + 1)), &rule.nth) || rule.nth < 1) {
        return Fail(error, "#N needs a count from 1", text);
      }
      left = Trim(left.substr(0, hash));
    }
    const size_t colon = left.find(':');
    if (colon != std::string_view::npos) {
      rule.name = Trim(left.substr(colon + 1));
      if (rule.name.empty()) return Fail(error, "empty name after ':'", text);
    }
    const std::string_view word = Trim(left.substr(0, colon));
    bool known = false;
    for (const auto& entry : kOps) {
      if (entry.word == word) {
        rule.op = entry.op;
        known = true;
      }
    }
    if (!known) return Fail(error, "unknown operation", text);
    parsed.push_back(std::move(rule));
  }
  rules_ = std::move(parsed);
  return true;
}

// All matching delays are waited out, but only the first other rule that fires decides the result.
// A fired status of 0 is still a result, unlike nullopt.
std::optional<int32_t> FaultFiles::Fault(Op op, std::string_view name, std::string_view other) {
  name = Trim(name);
  other = Trim(other);
  const Rule* fired = nullptr;
  for (Rule& rule : rules_) {
    if (rule.op != op || !NameMatches(rule.name, name, other)) continue;
    // Counting goes on after a rule has fired, so each count covers all matching calls. With
    // "read#1=5;read#2=7" the first read gives 5 and the second 7; stopping at the first hit would
    // put the second rule one call behind.
    ++rule.seen;
    if (rule.nth != 0 && rule.nth != rule.seen) continue;
    if (rule.delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(rule.delay_ms));
    } else if (fired == nullptr) {
      fired = &rule;
    }
  }
  if (fired == nullptr) return std::nullopt;
  if (fired->throws) throw std::bad_alloc();
  return fired->status;
}

// Asks what Fault would do on the next call without counting it, hence seen + 1. Delays are left
// out because they fail nothing.
bool FaultFiles::WouldFault(Op op, std::string_view name) const {
  name = Trim(name);
  for (const Rule& rule : rules_) {
    if (rule.op == op && rule.delay_ms == 0 && NameMatches(rule.name, name, {}) &&
        (rule.nth == 0 || rule.nth == rule.seen + 1)) {
      return true;
    }
  }
  return false;
}

// The pointer leads into open_ and is good only until an entry is added or removed. Null means the
// channel has no remembered name.
const std::string* FaultFiles::OpenName(int channel) const {
  for (const OpenChannel& open : open_) {
    if (open.channel == channel) return &open.name;
  }
  return nullptr;
}

void FaultFiles::Forget(int channel) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->channel == channel) {
      open_.erase(it);
      return;
    }
  }
}

std::optional<int32_t> FaultFiles::Before(const Call& call) {
  // Each call that a rule may fail, and whether it is on a channel or a name.
  static constexpr struct {
    Call::Kind kind;
    Op op;
    bool on_channel;
  } kCalls[] = {
      {Call::kQuery, Op::kQuery, false},         {Call::kOpen, Op::kOpen, false},
      {Call::kRename, Op::kRename, false},       {Call::kRemove, Op::kDelete, false},
      {Call::kPersist, Op::kPersist, false},     {Call::kReadBytes, Op::kRead, true},
      {Call::kWriteBytes, Op::kWrite, true},     {Call::kReadLine, Op::kReadLine, true},
      {Call::kWriteLine, Op::kWriteLine, true},  {Call::kRewind, Op::kRewind, true},
      {Call::kClose, Op::kClose, true},          {Call::kCloseKeeping, Op::kClose, true},
      {Call::kCloseRemoving, Op::kDelete, true}, {Call::kNarrowPermissions, Op::kNarrow, true},
  };
  for (const auto& entry : kCalls) {
    if (entry.kind != call.kind) continue;
    if (!entry.on_channel) return Fault(entry.op, call.name, call.to_name);
    const std::string* name = OpenName(call.channel);
    if (name == nullptr) return std::nullopt;
    // The rule is looked up before the channel is forgotten, because name points into the entry
    // that goes away.
    const auto status = Fault(entry.op, *name);
    // A close closes the channel whatever it gives.
    if (entry.op == Op::kClose || entry.op == Op::kDelete) Forget(call.channel);
    return status;
  }
  return std::nullopt;
}

int32_t FaultFiles::Open(int channel, std::string_view name, Disposition d, Access a) {
  const int32_t status = FilesWrapper::Open(channel, name, d, a);
  if (status == kOk) {
    // A channel opened again must not keep its old name, as OpenName takes the first entry it
    // finds.
    Forget(channel);
    open_.push_back({channel, std::string(name)});
  }
  return status;
}

int32_t FaultFiles::CopyBytes(int from, int to, int32_t n) {
  const std::string* source = OpenName(from);
  const std::string* target_name = OpenName(to);
  // A copy that would run into a read or write rule is refused without using the rule up, so a
  // plain read or write can still meet it. With "write#3=5" two copies count as writes 1 and 2,
  // the third is refused, and a write after that gets the 5.
  if ((source != nullptr && WouldFault(Op::kRead, *source)) ||
      (target_name != nullptr && WouldFault(Op::kWrite, *target_name))) {
    return kInvalidRequest;
  }
  // Whatever status a copy rule holds, the caller gets kInvalidRequest; bad_alloc is still thrown.
  if ((source != nullptr || target_name != nullptr) &&
      Fault(Op::kCopy, source != nullptr ? *source : "",
            target_name != nullptr ? *target_name : "")) {
    return kInvalidRequest;
  }
  const int32_t status = target()->CopyBytes(from, to, n);
  if (status == kOk) {
    // A finished copy counts as one read and one write. The results can be dropped, since the
    // check above found no rule due to fire; matching delays are still waited out.
    if (source != nullptr) Fault(Op::kRead, *source);
    if (target_name != nullptr) Fault(Op::kWrite, *target_name);
  }
  return status;
}

int32_t FaultFiles::CloseAll() {
  int32_t first_failure = kOk;
  while (!open_.empty()) {
    // Going through Close lets the rules for close apply to each channel, the last in the list
    // first. The loop ends only because closing also drops the entry from open_.
    const int32_t status = Close(open_.back().channel);
    if (first_failure == kOk) first_failure = status;
  }
  const int32_t status = target()->CloseAll();
  return first_failure != kOk ? first_failure : status;
}

int64_t FaultFiles::LargestFile(std::string_view name) {
  if (const auto largest = Fault(Op::kLargest, name)) {
    // The number in the rule is a size here and not a status: 1000 allows 1000 bytes, and any
    // negative number means no limit.
    return *largest < 0 ? kNoSizeLimit : *largest;
  }
  return target()->LargestFile(name);
}

int64_t FaultFiles::FreeRoom(std::string_view name) {
  if (const auto room = Fault(Op::kRoom, name)) return *room < 0 ? kNoSizeLimit : *room;
  return target()->FreeRoom(name);
}

}  // namespace splix
