#include "names/channels.h"

#include <algorithm>
#include <new>
#include <vector>

#include "files/status.h"

namespace splix {
namespace {

constexpr int32_t kTextBuffer = 4096;
// Bytes read again, to take bytes cut off out of a check value, at a time.
constexpr int32_t kRehashBuffer = 256 << 10;
constexpr char kCtrlZ = 26;

// Reads one line of a text into a field of exactly `width` characters, blank
// padded, taking its bytes from `next` (the next byte; -1 at the end of the
// text, -2 when reading failed). A line ends at a CR, whose next byte belongs
// to the line end, or at an LF.
template <typename NextByte>
int32_t ReadTextLine(NextByte next, int32_t width, std::string* field) {
  field->assign(static_cast<size_t>(width), ' ');
  int32_t length = 0;
  while (true) {
    const int byte = next();
    if (byte == -2) return kReadFailed;
    if (byte == -1) return kEndOfData;
    if (byte == '\r') return next() == -2 ? kReadFailed : kOk;
    if (byte == '\n') return kOk;
    if (length < width) (*field)[length++] = static_cast<char>(byte);
  }
}

}  // namespace

int64_t CopyWanted(int32_t n, int64_t left, int64_t position) {
  if (left <= kCopyAhead || n <= 0) return std::max<int64_t>(n, std::min(left, kCopyAhead));
  const int64_t most = kCopyAhead / n;
  for (int64_t requests = most; requests > 0 && requests > most - kCopyGrain; --requests) {
    if ((position + requests * n) % kCopyGrain == 0) return requests * n;
  }
  return std::max<int64_t>(n, most * n);
}

struct Channels::Channel {
  ChannelName name;
  std::unique_ptr<HostFile> file;
  Access access = Access::kBytes;
  bool created = false;
  uint64_t order = 0;
  int32_t records = 0;
  // Where the next transfer begins, or the next byte of a text.
  int64_t position = 0;
  // An existing file: its size when it was opened. A new one: how far it
  // has been written.
  int64_t size = 0;
  int64_t end = 0;
  // Text reading: the bytes read ahead, from position on, and whether the
  // text has ended.
  std::unique_ptr<char[]> buffer;
  int32_t next = 0;
  int32_t filled = 0;
  bool ended = false;
  // A host copy from this channel failed once: it is not tried again.
  bool copy_failed = false;
  // Bytes a host copy moved onto this channel ahead of the requests: up to
  // ahead_end, from the channel opened as ahead_from, ahead_delta bytes
  // before the same bytes here.
  int64_t ahead_end = 0;
  uint64_t ahead_from = 0;
  int64_t ahead_delta = 0;
  // Where the copies onto this channel that the caller announced end
  // (WillCopy), from the channel opened as will_copy_from; -1: not told.
  int64_t will_copy_end = -1;
  uint64_t will_copy_from = 0;
  // What the bytes written are added to; and, while bytes moved ahead may
  // be cut off again, its value at mark_at, where the copy ahead began.
  CheckValue* check = nullptr;
  std::optional<CheckValue> mark;
  int64_t mark_at = 0;

  bool Holds(const Channel& from, int32_t n) const {
    return ahead_end > position && ahead_from == from.order &&
           ahead_delta == position - from.position && position + n <= ahead_end;
  }
};

Channels::Channels(Host* host) : host_(host) {}

Channels::~Channels() {
  for (std::unique_ptr<Channel>& c : channels_) {
    if (c != nullptr) (void)c->file->Close();  // no one left to tell
  }
}

bool Channels::IsOpen(int channel) const {
  return channel >= 0 && channel < kChannels && channels_[channel] != nullptr;
}

Channels::Channel* Channels::OpenChannel(int channel, Access access) {
  if (!IsOpen(channel)) return nullptr;
  Channel* c = channels_[channel].get();
  return c->access == access ? c : nullptr;
}

const Channels::Channel* Channels::OpenChannel(int channel, Access access) const {
  if (!IsOpen(channel)) return nullptr;
  const Channel* c = channels_[channel].get();
  return c->access == access ? c : nullptr;
}

void Channels::Open(int channel, ChannelName name, std::unique_ptr<HostFile> file, bool created,
                    int64_t size, Access access, bool partial) {
  auto c = std::make_unique<Channel>();
  c->name = std::move(name);
  c->file = std::move(file);
  c->access = access;
  c->created = created;
  c->order = ++opened_;
  c->size = created ? 0 : size;
  if (access == Access::kText) c->buffer = std::make_unique<char[]>(kTextBuffer);
  channels_[channel] = std::move(c);
  if (partial) partial_ = channel;
}

const ChannelName* Channels::NameOf(int channel) const {
  return IsOpen(channel) ? &channels_[channel]->name : nullptr;
}

bool Channels::PartialNext(int channel) {
  const bool marked = partial_next_ == channel;
  partial_next_ = -1;
  return marked;
}

int32_t Channels::Identify(int channel, FileInfo* info) {
  *info = FileInfo{};
  if (!IsOpen(channel)) return kInvalidRequest;
  const Channel& c = *channels_[channel];
  const int32_t status = c.file->Identify(info);
  // The size of a file that is written leaves out what is about to be taken
  // back (bytes copied ahead of the requests).
  if (status == kOk && c.created) info->size = std::min(info->size, c.end);
  return status;
}

int32_t Channels::ReadBytes(int channel, char* dst, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  while (n > 0) {
    const int32_t got = c->file->ReadAt(c->position, dst, n);
    if (got < 0) return kReadFailed;
    if (got == 0) return kEndOfData;
    c->position += got;
    dst += got;
    n -= got;
  }
  return kOk;
}

int32_t Channels::WriteBytes(int channel, const char* src, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  if (!DropAhead(c)) return kWriteFailed;
  int32_t done = 0;
  const int32_t status = c->file->WriteAt(c->position, src, n, &done);
  if (c->check != nullptr) c->check->Add(src, static_cast<size_t>(done));
  c->position += done;
  c->end = std::max(c->end, c->position);
  return status;
}

void Channels::WillCopy(int from, int to, int64_t n) {
  const Channel* in = OpenChannel(from, Access::kBytes);
  Channel* out = OpenChannel(to, Access::kBytes);
  if (in == nullptr || out == nullptr || in == out || n < 0) return;
  out->will_copy_end = out->position + n;
  out->will_copy_from = in->order;
}

bool Channels::MovedAhead(int from, int to, int32_t n) const {
  const Channel* in = OpenChannel(from, Access::kBytes);
  const Channel* out = OpenChannel(to, Access::kBytes);
  return in != nullptr && out != nullptr && in != out && n >= 0 && out->Holds(*in, n);
}

// Bytes moved ahead are cut off before anything else is written and at the
// close.
int32_t Channels::CopyBytes(int from, int to, int32_t n) {
  Channel* in = OpenChannel(from, Access::kBytes);
  Channel* out = OpenChannel(to, Access::kBytes);
  if (in == nullptr || out == nullptr || in == out || n < 0) return kInvalidRequest;
  if (!out->Holds(*in, n)) {
    if (in->copy_failed) return kInvalidRequest;
    if (!DropAhead(out)) return kInvalidRequest;
    // The channels move on only once all `n` bytes got there, so a copy that
    // stops part way leaves nothing for the plain way to undo.
    int64_t left = in->size - in->position;
    if (out->will_copy_end >= 0 && out->will_copy_from == in->order) {
      left = std::min(left, out->will_copy_end - out->position);
    }
    const int64_t wanted = CopyWanted(n, left, out->position);
    if (out->check != nullptr) {
      out->mark = *out->check;
      out->mark_at = out->position;
    }
    int64_t moved = 0;
    const int32_t status = out->file->CopyFrom(in->file.get(), in->position, out->position, n,
                                               wanted, out->check, &moved);
    out->ahead_end = out->position + moved;
    out->ahead_from = status == kOk ? in->order : 0;
    out->ahead_delta = out->position - in->position;
    if (status != kOk) {
      // Whatever stopped it (the end of the source, a failing disk, files the
      // host cannot copy between), the rest of this source goes the plain way.
      in->copy_failed = true;
      return status;
    }
  }
  in->position += n;
  out->position += n;
  out->end = std::max(out->end, out->position);
  return kOk;
}

int32_t Channels::Check(int channel, CheckValue* value) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr) return kOk;
  // What was moved ahead before is not this value's.
  c->check = nullptr;
  c->mark.reset();
  if (!DropAhead(c)) return kWriteFailed;
  c->check = value;
  return kOk;
}

int32_t Channels::NarrowPermissions(int channel, int32_t mode) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr) return kInvalidRequest;
  if (mode == kNoMode) return kOk;
  return c->file->NarrowPermissions(mode);
}

bool Channels::DropAhead(Channel* c) {
  if (c->ahead_end <= c->end) {
    c->ahead_end = 0;
    return true;
  }
  if (!c->file->CutAt(c->end)) return false;
  c->ahead_end = 0;
  if (c->check == nullptr || !c->mark) return true;
  // Back to the value where the copy ahead began, and on with the bytes
  // from there that stay.
  *c->check = *c->mark;
  c->mark.reset();
  if (buffer_ == nullptr) buffer_.reset(new (std::nothrow) char[kRehashBuffer]);
  if (buffer_ == nullptr) return false;
  for (int64_t at = c->mark_at; at < c->end;) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(kRehashBuffer, c->end - at));
    const int32_t got = c->file->ReadAt(at, buffer_.get(), n);
    if (got <= 0) return false;
    c->check->Add(buffer_.get(), static_cast<size_t>(got));
    at += got;
  }
  return true;
}

int Channels::NextTextByte(Channel* c) {
  if (c->ended) return -1;
  if (c->next == c->filled) {
    const int32_t got = c->file->ReadAt(c->position, c->buffer.get(), kTextBuffer);
    if (got < 0) return -2;
    if (got == 0) {
      c->ended = true;
      return -1;
    }
    c->next = 0;
    c->filled = got;
  }
  const char byte = c->buffer[c->next];
  if (byte == kCtrlZ) {
    c->ended = true;
    return -1;
  }
  ++c->next;
  ++c->position;
  return static_cast<unsigned char>(byte);
}

int32_t Channels::ReadLine(int channel, int32_t width, std::string* field) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr || width < 0) return kInvalidRequest;
  ++c->records;
  return ReadTextLine([this, c] { return NextTextByte(c); }, width, field);
}

int32_t Channels::WriteLine(int channel, std::string_view text) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr) return kInvalidRequest;
  ++c->records;
  // What was read ahead is read again after the line.
  c->next = c->filled = 0;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  int32_t done = 0;
  const int32_t status =
      c->file->WriteAt(c->position, line.data(), static_cast<int32_t>(line.size()), &done);
  c->position += done;
  c->end = std::max(c->end, c->position);
  return status;
}

int32_t Channels::Rewind(int channel) {
  if (!IsOpen(channel)) return kInvalidRequest;
  Channel& c = *channels_[channel];
  c.records = 0;
  c.next = c.filled = 0;
  c.ended = false;
  c.position = 0;
  return kOk;
}

void Channels::SetPartial(int channel) {
  if (channel > 0 && channel < kChannels && !IsOpen(channel)) {
    partial_next_ = channel;  // marked as Open creates it
    return;
  }
  if (channel > 0 && channel < kChannels) {
    host_->MarkPartial(channels_[channel]->file.get());
    partial_ = channel;
  } else {
    host_->MarkPartial(nullptr);
    partial_ = -1;
  }
}

void Channels::MarkMade(int channel) {
  if (IsOpen(channel)) host_->MarkMade(channels_[channel]->file.get());
}

void Channels::Unmark(int channel) {
  if (partial_ != channel) return;
  host_->MarkPartial(nullptr);
  partial_ = -1;
}

int32_t Channels::Lines(int channel) const {
  return IsOpen(channel) ? channels_[channel]->records : 0;
}

int32_t Channels::Close(int channel, bool remove, bool* removed) {
  *removed = false;
  if (!IsOpen(channel)) return kOk;
  if (!remove) return CloseKept(channel, nullptr);
  std::unique_ptr<Channel> c = std::move(channels_[channel]);
  // Only the file that the channel holds is removed, from the folder it was
  // opened in, never another one that has taken its name meanwhile. A
  // partial result that is removed stays marked until it is gone.
  const int32_t status = host_->RemoveHeld(std::move(c->file), removed);
  Unmark(channel);
  return status;
}

int32_t Channels::CloseKeeping(int channel, FileInfo* last) {
  *last = FileInfo{};
  if (!IsOpen(channel)) return kOk;
  return CloseKept(channel, last);
}

int32_t Channels::CloseKept(int channel, FileInfo* last) {
  Unmark(channel);
  Channel& c = *channels_[channel];
  int32_t status = kOk;
  if (!DropAhead(&c)) status = kCannotClose;
  // Room held beyond the end goes too.
  if (c.created && !c.file->CutAt(c.end)) status = kCannotClose;
  if (last != nullptr) Identify(channel, last);
  if (c.file->Close() != kOk) status = kCannotClose;
  channels_[channel].reset();
  return status;
}

std::vector<int> Channels::Open() const {
  std::vector<int> open;
  for (int channel = 0; channel < kChannels; ++channel) {
    if (channels_[channel] != nullptr) open.push_back(channel);
  }
  std::sort(open.begin(), open.end(),
            [this](int a, int b) { return channels_[a]->order > channels_[b]->order; });
  return open;
}

}  // namespace splix
