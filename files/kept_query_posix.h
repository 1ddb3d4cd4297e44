// The file that the last Query of a path found, kept open for the Open that
// usually follows it, so that the Open gets the very file the Query measured
// without looking again. Whatever else could change what the path leads to
// lets it go.
#ifndef SPLIX_FILES_KEPT_QUERY_POSIX_H_
#define SPLIX_FILES_KEPT_QUERY_POSIX_H_

#include <cstdint>
#include <optional>
#include <string>

namespace splix {

class KeptQuery {
 public:
  KeptQuery() = default;
  KeptQuery(const KeptQuery&) = delete;
  KeptQuery& operator=(const KeptQuery&) = delete;
  ~KeptQuery() { Forget(); }

  // Lets go of what is kept, closing the file.
  void Forget();

  // The file at `path` was opened as `fd`, `size` bytes long.
  void Keep(const std::string& path, int fd, int64_t size);

  // Hands over the file kept for `path`, which the caller then closes: false
  // when none is kept for that path.
  bool Take(const std::string& path, int* fd, int64_t* size);

 private:
  struct Found {
    std::string path;
    int fd = -1;
    int64_t size = 0;
  };
  std::optional<Found> found_;
};

}  // namespace splix

#endif  // SPLIX_FILES_KEPT_QUERY_POSIX_H_
