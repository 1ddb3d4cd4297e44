#include "names/channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/status.h"
#include "names/named_files.h"
#include "testing/memory_host.h"

namespace splix {
namespace {

TEST(ChannelsTest, ACopyMovesTheRestOfItsSourceUpToALimitInWholeRequests) {
  const struct {
    int32_t n;
    int64_t left;
    int64_t position;
    int64_t wanted;
  } cases[] = {
      {1000, 50000, 0, 50000},
      {1000, 0, 0, 1000},  // the source grew since it was opened
      {1000, 500, 0, 1000},
      {32768, kCopyAhead * 3, 0, kCopyAhead},
      {32000, kCopyAhead, 32000, kCopyAhead},  // all that is left, the last request short
      // Beyond the limit, whole requests, the most of them that end on a
      // grain boundary: 255 from 32000 (32000 * 256 = 4096 * 2000).
      {32000, kCopyAhead * 3, 32000, 255 * 32000},
      {32000, kCopyAhead + 1, 32000, 255 * 32000},
      {32000, kCopyAhead * 3, 0, 256 * 32000},
      // None ends on one: as many as fit.
      {32000, kCopyAhead * 3, 1, kCopyAhead / 32000 * 32000},
      {kCopyAhead + 5, kCopyAhead * 3, 0, kCopyAhead + 5},
      {0, 0, 0, 0},
      {0, kCopyAhead * 3, 0, kCopyAhead},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyWanted(c.n, c.left, c.position), c.wanted)
        << c.n << " " << c.left << " " << c.position;
  }
}

// Over a host that copies inside itself: a source of 50000 bytes, IN, and
// the new file OUT.
class ChannelsCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i * 7 % 251);
    ASSERT_TRUE(host_.Put("/IN", content_));
    host_.SetCopies(true);
    ASSERT_EQ(files_.Open(1, "\\IN", Disposition::kExisting, Access::kBytes), kOk);
    ASSERT_EQ(files_.Open(2, "\\OUT", Disposition::kNew, Access::kBytes), kOk);
  }
  std::string Out() const { return host_.Get("/OUT").value_or("(none)"); }

  std::string content_ = std::string(50000, '\0');
  MemoryHost host_;
  NamedFiles files_{&host_};
};

TEST_F(ChannelsCopyTest, BytesMovedAheadAreFoundInOrderAndCutOffOtherwise) {
  ASSERT_EQ(files_.CopyBytes(1, 2, 1000), kOk);
  EXPECT_EQ(host_.copies(), 1);
  EXPECT_EQ(Out(), content_);  // all of the source, ahead of the requests
  FileInfo info;
  ASSERT_EQ(files_.Identify(2, &info), kOk);
  EXPECT_EQ(info.size, 1000);  // what was asked for so far
  EXPECT_TRUE(files_.MovedAhead(1, 2, 1000));
  EXPECT_FALSE(files_.MovedAhead(2, 1, 1000));
  ASSERT_EQ(files_.CopyBytes(1, 2, 1000), kOk);
  EXPECT_EQ(host_.copies(), 1);  // found there
  // Anything else written cuts off what was not asked for.
  ASSERT_EQ(files_.WriteBytes(2, "tail", 4), kOk);
  EXPECT_EQ(Out(), content_.substr(0, 2000) + "tail");
  EXPECT_FALSE(files_.MovedAhead(1, 2, 1000));
  ASSERT_EQ(files_.Close(2), kOk);
  EXPECT_EQ(Out(), content_.substr(0, 2000) + "tail");
}

TEST_F(ChannelsCopyTest, TheCloseCutsOffWhatWasNotAskedFor) {
  ASSERT_EQ(files_.CopyBytes(1, 2, 3000), kOk);
  FileInfo last;
  ASSERT_EQ(files_.CloseKeeping(2, &last), kOk);
  EXPECT_EQ(Out(), content_.substr(0, 3000));
  EXPECT_EQ(last.size, 3000);
}

TEST_F(ChannelsCopyTest, ACopyAnnouncedMovesNoMoreThanAnnounced) {
  files_.WillCopy(1, 2, 2500);
  ASSERT_EQ(files_.CopyBytes(1, 2, 1000), kOk);
  EXPECT_EQ(Out(), content_.substr(0, 2500));
  // Announced from another source, it does not hold.
  ASSERT_TRUE(host_.Put("/OTHER", content_));
  ASSERT_EQ(files_.Open(3, "\\OTHER", Disposition::kExisting, Access::kBytes), kOk);
  ASSERT_EQ(files_.Open(4, "\\OUT2", Disposition::kNew, Access::kBytes), kOk);
  files_.WillCopy(3, 2, 100);
  ASSERT_EQ(files_.CopyBytes(1, 4, 1000), kOk);
  EXPECT_EQ(host_.Get("/OUT2").value_or("").size(), content_.size() - 1000);
}

TEST_F(ChannelsCopyTest, ACopyThatTheSourceEndsBeforeFailsAndLeavesThePlainWay) {
  std::vector<char> skip(49000);
  ASSERT_EQ(files_.ReadBytes(1, skip.data(), 49000), kOk);
  EXPECT_EQ(files_.CopyBytes(1, 2, 2000), kEndOfData);
  // The channels are where they were, and later copies from that source
  // are not tried in the host.
  ASSERT_EQ(files_.WriteBytes(2, "x", 1), kOk);
  EXPECT_EQ(Out(), "x");
  EXPECT_EQ(files_.CopyBytes(1, 2, 10), kInvalidRequest);
  EXPECT_EQ(host_.copies(), 1);
}

// The check value holds the bytes the file keeps, not those moved ahead
// and cut off again.
TEST_F(ChannelsCopyTest, ACheckValueHoldsTheBytesTheFileKeeps) {
  const struct {
    const char* name;
    bool write_after;  // a write cuts off what was moved ahead; else the close does
  } cases[] = {{"cut off by a write", true}, {"cut off by the close", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("\\OUT.") + (c.write_after ? "W" : "C");
    ASSERT_EQ(files_.Open(3, name, Disposition::kNew, Access::kBytes), kOk);
    CheckValue value;
    ASSERT_EQ(files_.Check(3, &value), kOk);
    ASSERT_EQ(files_.WriteBytes(3, "head", 4), kOk);
    ASSERT_EQ(files_.CopyBytes(1, 3, 1000), kOk);
    ASSERT_EQ(files_.Rewind(1), kOk);
    std::string kept = "head" + content_.substr(0, 1000);
    if (c.write_after) {
      ASSERT_EQ(files_.WriteBytes(3, "tail", 4), kOk);
      kept += "tail";
    }
    ASSERT_EQ(files_.Close(3), kOk);
    CheckValue expected;
    expected.Add(kept.data(), kept.size());
    EXPECT_EQ(value.Hex(), expected.Hex());
  }
}

// The mark of the next new file: used up by the next creation, on any
// channel.
TEST(ChannelsPartialTest, TheMarkOfTheNextFileIsUsedUpByTheNextCreation) {
  struct Step {
    const char* call;  // "mark", "open", "close", "remove"
    int channel;
    const char* name;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::string> partial;
  } cases[] = {
      {"created", {{"mark", 1, ""}, {"open", 1, "A"}}, "/A"},
      {"created on another channel", {{"mark", 1, ""}, {"open", 2, "A"}, {"open", 1, "B"}}, {}},
      {"a name taken is refused before any creation",
       {{"mark", 1, ""}, {"open", 1, "TAKEN"}, {"open", 1, "B"}},
       "/B"},
      {"cleared before", {{"mark", 1, ""}, {"mark", 0, ""}, {"open", 1, "A"}}, "/A"},
      {"an open file marked", {{"open", 2, "A"}, {"mark", 2, ""}}, "/A"},
      {"cleared", {{"open", 2, "A"}, {"mark", 2, ""}, {"mark", 0, ""}}, {}},
      {"closed", {{"mark", 1, ""}, {"open", 1, "A"}, {"close", 1, ""}}, {}},
      {"removed", {{"mark", 1, ""}, {"open", 1, "A"}, {"remove", 1, ""}}, {}},
      {"another closed",
       {{"mark", 1, ""}, {"open", 1, "A"}, {"open", 2, "B"}, {"close", 2, ""}},
       "/A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHost host;
    ASSERT_TRUE(host.Put("/TAKEN", "t"));
    NamedFiles files(&host);
    for (const Step& step : c.steps) {
      const std::string call = step.call;
      if (call == "mark") files.SetPartial(step.channel);
      if (call == "open") {
        const int32_t status = files.Open(step.channel, std::string("\\") + step.name,
                                          Disposition::kNew, Access::kBytes);
        EXPECT_EQ(status, std::string(step.name) == "TAKEN" ? kAlreadyExists : kOk);
      }
      if (call == "close" || call == "remove") {
        EXPECT_EQ(call == "remove" ? files.CloseRemoving(step.channel) : files.Close(step.channel),
                  kOk);
      }
    }
    EXPECT_EQ(host.partial(), c.partial);
  }
}

// Text lines are read and written at the channel's own position.
TEST(ChannelsTextTest, LinesAreReadAndWrittenAtTheChannelsPosition) {
  MemoryHost host;
  NamedFiles files(&host);
  ASSERT_EQ(files.Open(3, "\\A.000", Disposition::kNew, Access::kText), kOk);
  ASSERT_EQ(files.WriteLine(3, "ONE"), kOk);
  ASSERT_EQ(files.WriteLine(3, "TWO"), kOk);
  ASSERT_EQ(files.Rewind(3), kOk);
  std::string field;
  ASSERT_EQ(files.ReadLine(3, 3, &field), kOk);
  EXPECT_EQ(field, "ONE");
  // A line written after one read follows that one, over the next.
  ASSERT_EQ(files.WriteLine(3, "SIX"), kOk);
  ASSERT_EQ(files.Close(3), kOk);
  EXPECT_EQ(host.Get("/A.000"), "ONE\r\nSIX\r\n");
}

}  // namespace
}  // namespace splix
