// What the last Query found, kept for the Open that usually follows it, so
// that the Open need not look the name up again: the file found, still open
// (the very file the Query measured), or the place where the name was found
// free. Whatever else names a file lets it go.
#ifndef SPLIX_FILES_KEPT_QUERY_POSIX_H_
#define SPLIX_FILES_KEPT_QUERY_POSIX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/location_posix.h"

namespace splix {

class KeptQuery {
 public:
  KeptQuery() = default;
  KeptQuery(const KeptQuery&) = delete;
  KeptQuery& operator=(const KeptQuery&) = delete;
  ~KeptQuery() { Forget(); }

  // Lets go of what is kept, closing a file kept open.
  void Forget();

  // `name` (as given, without its padding) was found free `at`, by a finding
  // that holds as long as that directory is unchanged.
  void KeepMissing(std::string_view name, const Location& at);
  // `name` was found `at` and opened as `fd`, `size` bytes long.
  void KeepFound(std::string_view name, const Location& at, int fd, int64_t size);

  // Where `name` was found free, or nullptr; it stays kept.
  Location* Missing(std::string_view name);
  // Hands over the file found under `name`, which the caller then closes:
  // false when none is kept by that name.
  bool TakeFound(std::string_view name, Location* at, int* fd, int64_t* size);

 private:
  struct Missed {
    std::string name;
    Location at;
  };
  struct Found {
    std::string name;
    Location at;
    int fd = -1;
    int64_t size = 0;
  };
  std::optional<Missed> missing_;
  std::optional<Found> found_;
};

}  // namespace splix

#endif  // SPLIX_FILES_KEPT_QUERY_POSIX_H_
