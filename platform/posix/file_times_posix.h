// The modification and change times of a stat: st_mtim and st_ctim, as
// POSIX names them, or st_mtimespec and st_ctimespec (macOS, the BSDs).
#ifndef SPLIX_PLATFORM_POSIX_FILE_TIMES_POSIX_H_
#define SPLIX_PLATFORM_POSIX_FILE_TIMES_POSIX_H_

#include <sys/stat.h>
#include <time.h>

namespace splix {

inline timespec ModifiedTime(const struct stat& st) {
#if defined(SPLIX_HAVE_ST_MTIMESPEC)
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

inline timespec ChangedTime(const struct stat& st) {
#if defined(SPLIX_HAVE_ST_MTIMESPEC)
  return st.st_ctimespec;
#else
  return st.st_ctim;
#endif
}

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_FILE_TIMES_POSIX_H_
