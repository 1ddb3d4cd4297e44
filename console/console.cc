#include "console/console.h"

#include <algorithm>
#include <string>

namespace splix {

std::string Field(int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at the
// start of `text`, or 0 when none starts there: no overlong form, no
// surrogate, nothing beyond U+10FFFF.
size_t Utf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

// Appends `name` to `out` as Shown gives it; returns how many bytes that
// took.
size_t AppendShown(std::string& out, std::string_view name) {
  const size_t before = out.size();
  for (size_t at = 0; at < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    const size_t length = c >= 0x80 ? Utf8Length(name.substr(at)) : 0;
    if (length > 0) {
      // U+0080 to U+009F, C2 80 to C2 9F, are the C1 controls.
      const bool control = c == 0xc2 && static_cast<unsigned char>(name[at + 1]) <= 0x9f;
      out += control ? std::string_view("?") : name.substr(at, length);
      at += length;
      continue;
    }
    const bool control = c < 32 || c == 127 || (c >= 0x80 && c <= 0x9f);
    out += control ? '?' : static_cast<char>(c);
    ++at;
  }
  return out.size() - before;
}

}  // namespace

std::string_view FromCharacter(std::string_view text, size_t first) {
  size_t at = std::min(first > 0 ? first - 1 : 0, text.size());
  // The start of a character: its first byte, or a byte that no well-formed
  // sequence that it would be inside begins.
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    const size_t length = Utf8Length(text.substr(at - back));
    if (length > back) {
      at += length - back;
      break;
    }
  }
  return text.substr(at);
}

std::string Shown(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  AppendShown(shown, name);
  return shown;
}

void TextChannel::Control(char control) {
  switch (control) {
    case '+':
      if (!lines_) {
        pending_ += '\r';
      } else if (column_ > 1) {
        pending_ += "\r\n";  // the line before it stays
      }
      break;
    case '&':
      return;  // the column stays where it is
    case '0':
      pending_ += "\r\n\n";
      break;
    case '1':
      pending_ += "\r\n\f";
      break;
    default:
      if (control >= '2' && control <= '9') {
        pending_ += '\r';
        pending_.append(control - '0' + 1, '\n');
      } else {
        pending_ += "\r\n";
      }
      break;
  }
  column_ = 1;
}

namespace {

// Records kept back up to about this many bytes; the room is taken at once,
// so that the signal path never sees it move.
constexpr size_t kGathered = 4096;

}  // namespace

void Gathering::Write() {
  if (TextChannel* holder = holder_.load(std::memory_order_relaxed)) holder->WriteOut();
}

void Gathering::WriteFromSignal() {
  TextChannel* holder = holder_.load(std::memory_order_relaxed);
  if (holder == nullptr || holder->writing_ != 0) return;
  const std::sig_atomic_t from = holder->shown_, to = holder->published_;
  if (to <= from) return;
  holder->device_->Write(holder->pending_.data() + from, static_cast<size_t>(to - from));
  holder->shown_ = to;  // should the program go on, it does not write them again
}

void TextChannel::Gather(Gathering* gathering) {
  WriteOut();
  gathering_ = gathering;
  if (gathering_ != nullptr) pending_.reserve(2 * kGathered);
}

void TextChannel::WriteOut() {
  if (gathering_ != nullptr && gathering_->holder_.load(std::memory_order_relaxed) == this) {
    gathering_->holder_.store(nullptr, std::memory_order_relaxed);
  }
  if (pending_.empty()) return;
  writing_ = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t from = static_cast<size_t>(shown_);
  const int32_t status =
      from < pending_.size() ? device_->Write(pending_.data() + from, pending_.size() - from) : 0;
  pending_.clear();
  published_ = 0;
  shown_ = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  writing_ = 0;
  if (status != 0) on_failure_(status, where_);
}

void TextChannel::Flush() {
  last_was_write_ = true;
  if (gathering_ == nullptr) {
    WriteOut();
    return;
  }
  // Records of the other channel go first.
  TextChannel* holder = gathering_->holder_.load(std::memory_order_relaxed);
  if (holder != nullptr && holder != this) holder->WriteOut();
  if (pending_.size() >= kGathered || !device_->Gathers()) {
    WriteOut();
    return;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  published_ = static_cast<std::sig_atomic_t>(pending_.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gathering_->holder_.store(this, std::memory_order_relaxed);
}

void TextChannel::Record(std::string_view text) {
  if (text.empty()) {
    pending_ += "\r\n";
    column_ = 1;
  } else {
    Control(text[0]);
    column_ += static_cast<int>(AppendShown(pending_, text.substr(1)));
  }
  Flush();
}

void TextChannel::RecordAsIs(std::string_view text) {
  if (text.empty()) return Record(text);
  Control(text[0]);
  pending_.append(text.substr(1));
  column_ += static_cast<int>(text.size()) - 1;
  Flush();
}

void TextChannel::Message(std::initializer_list<Item> items) {
  Control(' ');
  bool first = true;
  for (const Item& item : items) {
    std::string text = item.is_number ? Field(item.number, 12) : Shown(item.text);
    if (!first && column_ + static_cast<int>(text.size()) > 81) Control(' ');
    pending_.append(text);
    column_ += static_cast<int>(text.size());
    first = false;
  }
  Flush();
}

void TextChannel::CLEANPL() {
  if (lines_) return;
  RecordAsIs("+" + std::string(79, ' ') + "\r");
}

void TextChannel::Close() {
  if (closed_) return;
  closed_ = true;
  if (!last_was_write_) {
    WriteOut();
    return;
  }
  pending_ += "\r\n";
  WriteOut();
}

}  // namespace splix
