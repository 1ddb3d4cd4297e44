/*
 * Holds at most one open file under its path: Keep closes any earlier one first, while Take drops
 * the record without closing the descriptor.
 */
#include "files/kept_query_posix.h"

#include <unistd.h>

namespace splix {

void KeptQuery::Forget() {
  if (!found_) return;
  close(found_->fd);
  found_.reset();
}

void KeptQuery::Keep(const std::string& path, int fd, int64_t size) {
  Forget();
  found_ = Found{path, fd, size};
}

bool KeptQuery::Take(const std::string& path, int* fd, int64_t* size) {
  if (!found_ || found_->path != path) return false;
  *fd = found_->fd;
  *size = found_->size;
  // Only the record goes; from here the caller owns the descriptor.
  found_.reset();
  return true;
}

}  // namespace splix
