#include "files/kept_query_posix.h"

#include <unistd.h>

#include <utility>

namespace splix {

void KeptQuery::Forget() {
  missing_.reset();
  if (!found_) return;
  close(found_->fd);
  found_.reset();
}

void KeptQuery::KeepMissing(std::string_view name, const Location& at) {
  Forget();
  missing_ = Missed{std::string(name), at};
}

void KeptQuery::KeepFound(std::string_view name, const Location& at, int fd, int64_t size) {
  Forget();
  found_ = Found{std::string(name), at, fd, size};
}

Location* KeptQuery::Missing(std::string_view name) {
  return missing_ && missing_->name == name ? &missing_->at : nullptr;
}

bool KeptQuery::TakeFound(std::string_view name, Location* at, int* fd, int64_t* size) {
  if (!found_ || found_->name != name) return false;
  *at = std::move(found_->at);
  *fd = found_->fd;
  *size = found_->size;
  found_.reset();
  return true;
}

}  // namespace splix
