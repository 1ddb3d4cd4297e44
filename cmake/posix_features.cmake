# The calls beyond plain POSIX that the bodies in platform/posix/ use where the
# system has them, each behind a SPLIX_HAVE_* definition, with a plain POSIX
# fallback beside it. SPLIX_PLAIN_POSIX turns them all off, so that a build
# compiles and tests the fallbacks alone. SPLIX_POSIX_FEATURES holds the
# definitions, for the POSIX sources and their tests only.
include(CheckCXXSourceCompiles)
include(CheckCXXSymbolExists)
include(CMakePushCheckState)

option(SPLIX_PLAIN_POSIX "Build the POSIX host on plain POSIX calls alone" OFF)

set(SPLIX_POSIX_FEATURES)
if(NOT SPLIX_PLAIN_POSIX)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_QUIET ON)
  # A folder handle that needs no right to read the folder.
  check_cxx_symbol_exists(O_PATH fcntl.h SPLIX_HAVE_O_PATH)
  # The rename that never replaces, by its system call number.
  check_cxx_symbol_exists(SYS_renameat2 sys/syscall.h SPLIX_HAVE_RENAMEAT2)
  # Saving one file system, not every one.
  check_cxx_symbol_exists(syncfs unistd.h SPLIX_HAVE_SYNCFS)
  # A sync that reaches the disk's own cache (macOS).
  check_cxx_symbol_exists(F_FULLFSYNC fcntl.h SPLIX_HAVE_F_FULLFSYNC)
  # The copy inside the host.
  check_cxx_symbol_exists(copy_file_range unistd.h SPLIX_HAVE_COPY_FILE_RANGE)
  # Blocks shared with the source.
  check_cxx_source_compiles([[
    #include <linux/fs.h>
    #include <sys/ioctl.h>
    int main() {
      file_clone_range range = {};
      return ioctl(1, FICLONERANGE, &range);
    }]] SPLIX_HAVE_FICLONERANGE)
  # The type of a file system, as Linux numbers them.
  check_cxx_source_compiles([[
    #include <sys/vfs.h>
    int main() {
      struct statfs fs;
      return fstatfs(0, &fs) == 0 && statfs(".", &fs) == 0 ? static_cast<int>(fs.f_type) : 0;
    }]] SPLIX_HAVE_STATFS_F_TYPE)
  # Room reserved without changing the file's size.
  check_cxx_source_compiles([[
    #include <fcntl.h>
    int main() { return fallocate(1, FALLOC_FL_KEEP_SIZE, 0, 1); }]] SPLIX_HAVE_FALLOCATE_KEEP_SIZE)
  # The file times where they are not st_mtim and st_ctim (macOS, the BSDs).
  check_cxx_source_compiles([[
    #include <sys/stat.h>
    int main() {
      struct stat st = {};
      return static_cast<int>(st.st_mtimespec.tv_nsec + st.st_ctimespec.tv_nsec);
    }]] SPLIX_HAVE_ST_MTIMESPEC)
  cmake_pop_check_state()
  foreach(feature O_PATH RENAMEAT2 SYNCFS F_FULLFSYNC COPY_FILE_RANGE FICLONERANGE STATFS_F_TYPE
                  FALLOCATE_KEEP_SIZE ST_MTIMESPEC)
    if(SPLIX_HAVE_${feature})
      list(APPEND SPLIX_POSIX_FEATURES SPLIX_HAVE_${feature})
    endif()
  endforeach()
endif()
message(STATUS "POSIX features: ${SPLIX_POSIX_FEATURES}")
