// Helpers for the tests of the file services: a temporary directory that is
// removed afterwards, and plain host access to the files in it.
#ifndef SPLIX_TESTING_FILES_TEST_UTIL_H_
#define SPLIX_TESTING_FILES_TEST_UTIL_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace splix::files_test {

class TempDir {
 public:
  TempDir() {
    std::error_code err;
    std::filesystem::path base = std::filesystem::temp_directory_path(err);
    if (err) return;
    // The tests name their files without a drive letter, in at most 51
    // characters: a temporary folder on another drive than the current one
    // (wine runs the tests on Z:), or with a long path, gives way to /tmp.
    const std::filesystem::path here = std::filesystem::current_path(err);
    if (!err && (base.root_name() != here.root_name() ||
                 (base.root_directory() / base.relative_path()).generic_string().size() > 20)) {
      base = here.root_name() / "/tmp";
      std::filesystem::create_directories(base, err);
    }
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path dir = base / ("splix" + std::to_string(seed()));
      // Without the drive letter.
      if (std::filesystem::create_directory(dir, err)) {
        path_ = (dir.root_directory() / dir.relative_path()).generic_string();
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // The host path of `rel` ('/' separated) in this directory.
  std::string Path(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  // The same as a DOS name: upper case, with `\`.
  std::string Dos(std::string_view rel) const {
    std::string name = Path(rel);
    for (char& c : name) {
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The content of a regular file.
inline std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code err;
  if (!std::filesystem::is_regular_file(path, err)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Whether anything, a dangling link included, has this name.
inline bool Exists(const std::string& path) {
  std::error_code err;
  const auto type = std::filesystem::symlink_status(path, err).type();
  return !err && type != std::filesystem::file_type::not_found;
}

inline std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code err;
  for (const auto& entry : std::filesystem::directory_iterator(path, err)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace splix::files_test

#endif  // SPLIX_TESTING_FILES_TEST_UTIL_H_
