// The channel table: the open files of the file services, by channel number,
// over any host (host.h). It keeps each channel's position, its text buffer
// and line count, its check value, the partial result's mark and the bytes
// a host copy moved ahead of the requests, so that every host only reads and
// writes at the offsets given. The calls are those of Files for a channel.
#ifndef SPLIX_NAMES_CHANNELS_H_
#define SPLIX_NAMES_CHANNELS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/files.h"
#include "host/host.h"

namespace splix {

// Channels are numbered from 0 to kChannels - 1.
constexpr int kChannels = 100;

// A host copy moves up to this much of a source ahead of the caller's
// requests: a restore asks for one block of a piece at a time, and a copy
// per block would cost the host's setup of a copy for every block.
constexpr int64_t kCopyAhead = 8 << 20;

// Where it can, a copy that stops short of what is left ends on a multiple
// of this many bytes of its target, so that the next one begins on one: the
// host copies and shares whole blocks fastest.
constexpr int64_t kCopyGrain = 4096;

// How much a copy of `n` bytes onto `position` moves when `left` bytes of
// the source remain to be asked for: all of them up to kCopyAhead, else as
// many of the caller's requests of `n` as fit in it, so that the copy ends
// where a request does and nothing moved ahead is cut off again; of those,
// the most that end on a kCopyGrain boundary, where some do.
int64_t CopyWanted(int32_t n, int64_t left, int64_t position);

// The name a channel was opened by: its key (NameKey), its folder and its
// entry there, as the host spells them.
struct ChannelName {
  std::string key;
  std::string dir;
  std::string leaf;
};

class Channels {
 public:
  explicit Channels(Host* host);
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;
  ~Channels();

  // Whether `channel` is open.
  bool IsOpen(int channel) const;
  // Whether the file that `channel` is about to create is to be the partial
  // result from the moment it exists: asked right before each creation,
  // which uses up the mark.
  bool PartialNext(int channel);
  // Opens `channel` on `file`, found by `name`, which the host opened
  // (`size` bytes long) or created (marked as the partial result when
  // `partial`).
  void Open(int channel, ChannelName name, std::unique_ptr<HostFile> file, bool created,
            int64_t size, Access access, bool partial);
  // The name the open `channel` was opened by; null when it is not open.
  const ChannelName* NameOf(int channel) const;

  int32_t Identify(int channel, FileInfo* info);
  int32_t ReadBytes(int channel, char* dst, int32_t n);
  int32_t WriteBytes(int channel, const char* src, int32_t n);
  int32_t CopyBytes(int from, int to, int32_t n);
  void WillCopy(int from, int to, int64_t n);
  bool MovedAhead(int from, int to, int32_t n) const;
  int32_t Check(int channel, CheckValue* value);
  int32_t NarrowPermissions(int channel, int32_t mode);
  int32_t ReadLine(int channel, int32_t width, std::string* field);
  int32_t WriteLine(int channel, std::string_view text);
  int32_t Rewind(int channel);
  void SetPartial(int channel);
  // As Files::MarkMade.
  void MarkMade(int channel);
  // Lines read or written on `channel` since it was opened or rewound.
  int32_t Lines(int channel) const;
  // Closes `channel`, removing the file when `remove` is set; *removed tells
  // whether it went. A channel that is not open gives kOk.
  int32_t Close(int channel, bool remove, bool* removed);
  int32_t CloseKeeping(int channel, FileInfo* last);
  // The open channels, the most recently opened first.
  std::vector<int> Open() const;

 private:
  struct Channel;

  Channel* OpenChannel(int channel, Access access);
  const Channel* OpenChannel(int channel, Access access) const;
  // Cuts off what was moved ahead onto `c` beyond how far it was asked for,
  // taking it out of the check value too: false when that failed.
  bool DropAhead(Channel* c);
  // The next byte of a text, -1 at its end, -2 when reading failed.
  int NextTextByte(Channel* c);
  // Leaves nothing marked as the partial result when `channel` holds the
  // mark.
  void Unmark(int channel);
  // Closes the open `channel`, keeping the file; *last, when given, tells what it
  // was once everything for it was done.
  int32_t CloseKept(int channel, FileInfo* last);

  Host* host_;
  std::array<std::unique_ptr<Channel>, kChannels> channels_;
  uint64_t opened_ = 0;
  int partial_ = -1;                // the channel holding the partial result
  int partial_next_ = -1;           // the channel whose next new file is the partial result
  std::unique_ptr<char[]> buffer_;  // for taking bytes out of a check value again
};

}  // namespace splix

#endif  // SPLIX_NAMES_CHANNELS_H_
