/*
 * Pins the statuses given for errno values, running each through PathErrorOf and the operation's
 * own choice together, so a change in either shows here. Write errors are tested apart because
 * WriteStatus works from errno directly.
 */
#include "platform/posix/host_status_posix.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "files/status.h"

namespace splix {
namespace {

// What each kind of operation reports for the errors a host gives.
TEST(HostStatusTest, EachOperationReportsAnErrorItsOwnWay) {
  // In these rows a query fails only when descriptors or memory run out; ENOENT, and even EACCES,
  // give kOk. Removal tells a missing entry from kCannotDelete and nothing finer. ENOSPC, EROFS
  // and EISDIR have no case in PathErrorOf and exercise its default.
  const struct {
    int err;
    int32_t open_existing;
    int32_t open_new;
    int32_t query;
    int32_t remove;
  } cases[] = {
      {ENOENT, kNotFound, kNoSuchDirectory, kOk, kNotFound},
      {ENOTDIR, kNotFound, kNoSuchDirectory, kOk, kNotFound},
      {EACCES, kAccessDenied, kAccessDenied, kOk, kCannotDelete},
      {EPERM, kAccessDenied, kAccessDenied, kOk, kCannotDelete},
      {EMFILE, kTooManyFiles, kTooManyFiles, kTooManyFiles, kCannotDelete},
      {ENFILE, kTooManyFiles, kTooManyFiles, kTooManyFiles, kCannotDelete},
      {ENOMEM, kNoMemory, kNoMemory, kNoMemory, kCannotDelete},
      {EINVAL, kInvalidRequest, kCannotCreate, kOk, kCannotDelete},
      {EEXIST, kNotFound, kAlreadyExists, kOk, kCannotDelete},
      {ENOSPC, kNotFound, kCannotCreate, kOk, kCannotDelete},
      {EROFS, kNotFound, kCannotCreate, kOk, kCannotDelete},
      {EISDIR, kNotFound, kCannotCreate, kOk, kCannotDelete},
  };
  for (const auto& c : cases) {
    // The rows share the same checks, so the trace tells which errno failed.
    SCOPED_TRACE(c.err);
    EXPECT_EQ(OpenExistingStatus(c.err), c.open_existing);
    EXPECT_EQ(OpenNewStatus(c.err), c.open_new);
    EXPECT_EQ(QueryStatus(c.err), c.query);
    EXPECT_EQ(RemoveStatus(c.err), c.remove);
  }
  EXPECT_EQ(PathErrorOf(0), PathError::kNone);
  EXPECT_EQ(QueryStatus(PathError::kNone), kOk);
}

// A write at the file-size limit says so; a full disk is a failed write.
TEST(HostStatusTest, AWriteAtTheFileSizeLimitHasItsOwnStatus) {
  EXPECT_EQ(WriteStatus(EFBIG), kFileTooLarge);
  EXPECT_EQ(WriteStatus(ENOSPC), kWriteFailed);
  EXPECT_EQ(WriteStatus(EIO), kWriteFailed);
}

}  // namespace
}  // namespace splix
