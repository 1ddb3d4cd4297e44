// A log file of any bytes read the way a restore reads it: every name the
// host reader hands back is the one a plain reading of the text gives, and
// the second pass over the same file gives the same names.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/log_format.h"
#include "front/text.h"
#include "names/named_files.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The lines of a text: it ends at a Ctrl-Z; a CR ends a line and takes the
// byte after it along, unless that is the Ctrl-Z; an LF ends a line alone.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < text.size() && text[i] != 26; ++i) {
    if (text[i] == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < text.size() && text[i + 1] != 26) ++i;
    } else if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line += text[i];
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// Every name that a pass with fields of `width` columns meets.
std::vector<std::string> Pass(splix::Files* files, int32_t width) {
  std::vector<std::string> names;
  std::string field;
  int32_t length = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t status = splix::ReadLogName(files, 3, width, &field, &length);
    Check(status <= 0 && static_cast<int32_t>(field.size()) == width);
    Check(length >= 0 && length <= width);
    if (length > 0) names.push_back(field.substr(0, length));
    if (status < 0) return names;
  }
  Check(false);
  return names;
}

std::string Path() {
  static const std::string path = [] {
    char dir[] = "/tmp/splix-fuzz-XXXXXX";
    Check(mkdtemp(dir) != nullptr);
    return std::string(dir) + "/LOG.000";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FILE* file = std::fopen(Path().c_str(), "wb");
  Check(file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size());
  std::fclose(file);

  // Names as fields as wide as a restore reads them: joining, with room
  // beyond the longest name, and deleting.
  std::vector<std::string> expected[2];
  const int32_t widths[2] = {splix::kMaxName + 29, splix::kMaxName};
  for (const std::string& line : Lines(text)) {
    for (int pass = 0; pass < 2; ++pass) {
      int32_t length = 0;
      const std::string field = (line + std::string(widths[0], ' ')).substr(0, widths[pass]);
      splix::TRUNC(field, &length);
      if (length > 0) expected[pass].push_back(field.substr(0, length));
    }
  }

  std::unique_ptr<splix::Files> files = splix::NewHostFiles();
  Check(files->Open(3, Path(), splix::Disposition::kExisting, splix::Access::kText) == 0);
  Check(Pass(files.get(), widths[0]) == expected[0]);
  Check(files->Rewind(3) == 0);
  Check(Pass(files.get(), widths[1]) == expected[1]);
  Check(files->Close(3) == 0);
  return 0;
}
