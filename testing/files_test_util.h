// The file helpers of the tests: temporary folders, plain host access to the
// files in them, and random contents for them.
#ifndef SPLIX_TESTING_FILES_TEST_UTIL_H_
#define SPLIX_TESTING_FILES_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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

// A new empty folder /tmp/splix-test-XXXXXX (on the current drive, named
// without it), removed when the test program ends. The tests count on its
// path being that short.
inline std::string MakeTempDir() {
  struct Made {
    ~Made() {
      std::error_code ignored;
      for (const std::string& dir : dirs) std::filesystem::remove_all(dir, ignored);
    }
    std::vector<std::string> dirs;
  };
  static Made made;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::error_code err;
  const std::filesystem::path here = std::filesystem::current_path(err);
  const std::filesystem::path base = (err ? std::filesystem::path() : here.root_name()) / "/tmp";
  std::filesystem::create_directories(base, err);
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "splix-test-";
    for (int i = 0; i < 6; ++i) name += kLetters[seed() % (sizeof kLetters - 1)];
    const std::filesystem::path dir = base / name;
    if (std::filesystem::create_directory(dir, err)) {
      // Only the owner may use it, as mkdtemp makes it.
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, err);
      made.dirs.push_back((dir.root_directory() / dir.relative_path()).generic_string());
      return made.dirs.back();
    }
  }
  ADD_FAILURE() << "cannot make a folder in " << base.generic_string() << ": " << err.message();
  return "/nonexistent";
}

// Whole-file helpers; a file that cannot be written or listed is a test
// failure.
inline void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// The content of a regular file, if there is one.
inline std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code err;
  if (!std::filesystem::is_regular_file(path, err)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The content of a regular file; a test failure when there is none.
inline std::string Contents(const std::string& path) {
  std::optional<std::string> content = ReadFile(path);
  if (!content) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  return *std::move(content);
}

// Whether anything, a dangling link included, has this name.
inline bool Exists(const std::string& path) {
  std::error_code err;
  const auto type = std::filesystem::symlink_status(path, err).type();
  return !err && type != std::filesystem::file_type::not_found;
}

// The names in a folder, sorted.
inline std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code err;
  for (const auto& entry : std::filesystem::directory_iterator(path, err)) {
    names.push_back(entry.path().filename().string());
  }
  if (err) ADD_FAILURE() << "cannot list " << path << ": " << err.message();
  std::sort(names.begin(), names.end());
  return names;
}

// `size` random bytes, the same ones for the same seed.
inline std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 256);
  return bytes;
}

// Random bytes with each carriage return made an 'r', so that no piece ends
// at a line end.
inline std::string NoCr(size_t size, unsigned seed = 1) {
  std::string bytes = RandomBytes(size, seed);
  std::replace(bytes.begin(), bytes.end(), '\r', 'r');
  return bytes;
}

}  // namespace splix::files_test

#endif  // SPLIX_TESTING_FILES_TEST_UTIL_H_
