// A file system of a given kind on a small loop image of its own, mounted
// while the object lives: for the tests of the ways of each file system.
// Only as root, with mkfs of that kind there; otherwise why() says why not.
#ifndef SPLIX_TESTING_LOOP_IMAGE_H_
#define SPLIX_TESTING_LOOP_IMAGE_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testing/files_test_util.h"

namespace splix::files_test {

inline bool Ran(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

// A file system of `kind` on a loop image of 320 MiB, mounted while this
// lives; why() says why it could not be.
class LoopImage {
 public:
  explicit LoopImage(const std::string& kind) {
#if !defined(__linux__)
    why_ = "not Linux";
    return;
#endif
    if (geteuid() != 0) {
      why_ = "needs root for a loop mount";
      return;
    }
    if (!Ran("command -v mkfs." + kind)) {
      why_ = "no mkfs." + kind;
      return;
    }
    const std::string image = dir_.Path("image");
    mount_ = dir_.Path("mnt");
    WriteFile(image, "");
    const std::string options = kind == "xfs" ? "-q -f -m reflink=1" : "-q -f";
    if (!dir_.ok() || mkdir(mount_.c_str(), 0755) != 0 || truncate(image.c_str(), 320 << 20) != 0 ||
        !Ran("mkfs." + kind + " " + options + " " + image)) {
      why_ = "mkfs." + kind + " failed";
      return;
    }
    if (!Ran("mount -o loop " + image + " " + mount_)) {
      why_ = "mount -o loop failed";
      return;
    }
    mounted_ = true;
  }
  ~LoopImage() {
    if (mounted_) Ran("umount " + mount_);
  }
  LoopImage(const LoopImage&) = delete;
  LoopImage& operator=(const LoopImage&) = delete;

  bool ok() const {
    return mounted_;
  }
  const std::string& why() const {
    return why_;
  }
  const std::string& path() const {
    return mount_;
  }

 private:
  TempDir dir_;
  std::string mount_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace splix::files_test

#endif  // SPLIX_TESTING_LOOP_IMAGE_H_
