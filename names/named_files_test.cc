#include "names/named_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fault_files.h"
#include "testing/memory_host.h"

namespace splix {
namespace {

using Names = std::vector<std::string>;

class NamedFilesTest : public ::testing::Test {
 protected:
  FileInfo QueryOk(const std::string& name) {
    FileInfo info;
    EXPECT_EQ(files_.Query(name, &info), kOk) << name;
    return info;
  }

  MemoryHost host_;
  NamedFiles files_{&host_};
};

// A cut in a large folder: each piece's name is queried, then created. One
// reading of the folder serves every name, and the program's own changes
// keep it current.
TEST_F(NamedFilesTest, ThousandsOfNewNamesInALargeFolderCostOneReading) {
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(host_.Put("/d/other." + std::to_string(i), ""));
  files_.SetSpelling("\\d\\big.zip");
  for (int i = 1; i <= 3699; ++i) {
    const std::string name = "\\D\\BIG." + std::to_string(i);
    ASSERT_FALSE(QueryOk(name).exists) << name;
    ASSERT_EQ(files_.Open(1, name, Disposition::kNew, Access::kBytes), kOk) << name;
    ASSERT_EQ(files_.Close(1), kOk);
  }
  EXPECT_EQ(host_.lists(), 1);
  EXPECT_TRUE(QueryOk("\\D\\BIG.3699").exists);
  EXPECT_TRUE(QueryOk("\\D\\OTHER.12").exists);
  // Taking the pieces away again keeps it current too.
  for (int i = 1; i <= 3699; ++i) {
    ASSERT_EQ(files_.Remove("\\D\\BIG." + std::to_string(i)), kOk);
  }
  EXPECT_FALSE(QueryOk("\\D\\BIG.1").exists);
  EXPECT_EQ(host_.lists(), 1);
  EXPECT_EQ(files_.scans(), 1);
}

// What another program changes behind the program's back is seen, whether
// it came after a Query found the name free or before.
TEST_F(NamedFilesTest, ChangesByAnotherProgramAreSeen) {
  ASSERT_TRUE(host_.Put("/d/a", ""));
  ASSERT_FALSE(QueryOk("\\D\\NEXT.001").exists);  // reads the folder
  ASSERT_FALSE(QueryOk("\\D\\NEXT.002").exists);  // trusts that reading
  ASSERT_TRUE(host_.Put("/d/next.002", "keep"));
  EXPECT_EQ(files_.Open(1, "\\D\\NEXT.002", Disposition::kNew, Access::kBytes), kAlreadyExists);
  EXPECT_EQ(QueryOk("\\D\\NEXT.002").size, 4);
  ASSERT_TRUE(host_.Put("/d/Next.003", "x"));
  EXPECT_TRUE(QueryOk("\\D\\NEXT.003").exists);
  EXPECT_EQ(host_.Names("/d"), (Names{"Next.003", "a", "next.002"}));
}

// A Query that found a file hands it to the Open after it, even when the
// name went meanwhile; any other Query in between lets it go.
TEST_F(NamedFilesTest, TheOpenAfterAQueryGetsTheFileItMeasured) {
  ASSERT_TRUE(host_.Put("/piece", "0123"));
  ASSERT_TRUE(QueryOk("\\PIECE").exists);
  ASSERT_TRUE(host_.Delete("/piece"));
  ASSERT_EQ(files_.Open(3, "\\PIECE", Disposition::kExisting, Access::kBytes), kOk);
  char data[4];
  EXPECT_EQ(files_.ReadBytes(3, data, 4), kOk);
  EXPECT_EQ(std::string(data, 4), "0123");
  EXPECT_EQ(files_.Close(3), kOk);

  ASSERT_TRUE(host_.Put("/piece", "0123"));
  ASSERT_TRUE(QueryOk("\\PIECE").exists);
  ASSERT_FALSE(QueryOk("\\OTHER").exists);
  ASSERT_TRUE(host_.Delete("/piece"));
  EXPECT_EQ(files_.Open(3, "\\PIECE", Disposition::kExisting, Access::kBytes), kNotFound);
}

// The lines begun on a channel give the next record of every name that
// leads there the same way, until the channel is rewound or closed.
TEST_F(NamedFilesTest, TheNextRecordFollowsTheChannelOpenUnderTheName) {
  ASSERT_EQ(files_.Open(2, "BIG.000", Disposition::kNew, Access::kText), kOk);
  ASSERT_EQ(files_.WriteLine(2, "ONE"), kOk);
  ASSERT_EQ(files_.WriteLine(2, "TWO"), kOk);
  EXPECT_EQ(QueryOk(" big.000. ").next_record, 3);
  EXPECT_EQ(QueryOk("/BIG.000").next_record, 1);  // another folder
  ASSERT_EQ(files_.Rewind(2), kOk);
  EXPECT_EQ(QueryOk("BIG.000").next_record, 1);
  ASSERT_EQ(files_.CloseAll(), kOk);
  EXPECT_EQ(host_.Get("BIG.000"), "ONE\r\nTWO\r\n");
}

// New files are spelled after the name typed, and what the program renames
// and removes is known without reading the folder again.
TEST_F(NamedFilesTest, OwnRenamesAndRemovalsKeepTheLookupCurrent) {
  ASSERT_TRUE(host_.Put("/d/big.zip", "z"));
  files_.SetSpelling("\\d\\big.zip");
  ASSERT_EQ(files_.Open(1, "\\D\\BIG.$$$", Disposition::kNew, Access::kText), kOk);
  ASSERT_EQ(files_.Close(1), kOk);
  ASSERT_FALSE(QueryOk("\\D\\BIG.000").exists);
  const int lists = host_.lists();
  files_.Rename("\\D\\BIG.$$$", "\\D\\BIG.000");
  EXPECT_FALSE(QueryOk("\\D\\BIG.$$$").exists);
  EXPECT_TRUE(QueryOk("\\D\\BIG.000").exists);
  EXPECT_FALSE(QueryOk("\\D\\BIG.001").exists);
  EXPECT_EQ(host_.lists(), lists);
  EXPECT_EQ(host_.Names("/d"), (Names{"big.000", "big.zip"}));

  ASSERT_EQ(files_.Open(1, "\\D\\BIG.001", Disposition::kNew, Access::kBytes), kOk);
  ASSERT_EQ(files_.CloseRemoving(1), kOk);
  EXPECT_FALSE(QueryOk("\\D\\BIG.001").exists);
  EXPECT_EQ(host_.lists(), lists);
}

TEST_F(NamedFilesTest, ThePartialResultIsMarkedFromItsCreationUntilItsChannelCloses) {
  files_.SetPartial(1);
  EXPECT_EQ(host_.partial(), std::nullopt);
  ASSERT_EQ(files_.Open(1, "\\OUT.ZIP", Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(host_.partial(), "/OUT.ZIP");
  ASSERT_EQ(files_.Close(1), kOk);
  EXPECT_EQ(host_.partial(), std::nullopt);
}

// What a signal handler calls goes through every wrapper to the host.
TEST_F(NamedFilesTest, TheCallsOfASignalHandlerReachTheHostThroughTheWrappers) {
  FaultFiles faults(&files_);
  ASSERT_EQ(faults.Open(1, "\\OUT.ZIP", Disposition::kNew, Access::kBytes), kOk);
  faults.RemovePartialFromSignal();  // nothing marked yet
  EXPECT_EQ(host_.Names("/"), (Names{"OUT.ZIP"}));
  faults.SetPartial(1);
  faults.RemovePartialFromSignal();
  EXPECT_EQ(host_.Names("/"), Names{});
}

// The fault wrapper works over the name layer on memory as over the host.
TEST_F(NamedFilesTest, FaultsCanBeInjectedOverTheMemoryHost) {
  FaultFiles faults(&files_);
  std::string error;
  ASSERT_TRUE(faults.Parse("write:BIG.001#2=18477;delete:BIG.001=16435", &error)) << error;
  ASSERT_EQ(faults.Open(1, "BIG.001", Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(faults.WriteBytes(1, "ab", 2), kOk);
  EXPECT_EQ(faults.WriteBytes(1, "cd", 2), kWriteFailed);
  EXPECT_EQ(faults.CloseRemoving(1), kCannotDelete);
  EXPECT_EQ(host_.Get("BIG.001"), "ab");
}

// A file that another program adds to a folder whose listing is kept is
// found in any letter case after the program removes a file of its own
// there: that removal does not make the kept listing current again.
TEST_F(NamedFilesTest, AFileAddedByAnotherProgramOutlivesARemovalOfOurOwn) {
  ASSERT_TRUE(host_.MakeFolder("/d"));
  ASSERT_EQ(files_.Open(1, "\\D\\BIG.$$$", Disposition::kNew, Access::kText), kOk);
  ASSERT_TRUE(host_.Put("/d/Other.txt", "x"));
  ASSERT_EQ(files_.CloseRemoving(1), kOk);
  EXPECT_TRUE(QueryOk("\\D\\OTHER.TXT").exists);
}

// A name that leads to a folder is no file, but not free either: a check
// file that is a folder is told from no check file.
TEST_F(NamedFilesTest, AQueryTellsANameThatLeadsToNoFileToRead) {
  ASSERT_TRUE(host_.MakeFolder("/d"));
  ASSERT_TRUE(host_.Put("/f", "x"));
  const struct {
    const char* name;
    bool exists;
    bool unreadable;
  } cases[] = {{"D", false, true}, {"F", true, false}, {"NONE", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileInfo info = QueryOk(c.name);
    EXPECT_EQ(info.exists, c.exists);
    EXPECT_EQ(info.unreadable, c.unreadable);
  }
}

}  // namespace
}  // namespace splix
