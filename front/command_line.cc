#include "front/command_line.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cut/blocking.h"
#include "front/text.h"
#include "host/host.h"

namespace splix {

void Help(Run& run) {
  run.out.Message({"Cut a file in smaller pieces"});
  run.out.Message({"Usage: ", "SPLIX /C file_to_cut [maximum_size_of_the_pieces_in_k] [folder]"});
  run.out.Message({"   or: ", "SPLIX /R file_to_restore [folder]"});
  run.out.Message({"       ", "/Y or /N at the end answers whether to delete: no key is read"});
}

namespace {

// `/` separates folders as `\` does.
bool Separator(char ch) {
  return ch == '\\' || ch == '/';
}

// The word of `line` from column `begin` to `end` (from 1), unquoted.
std::string WordAt(std::string_view line, int32_t begin, int32_t end) {
  return Unquoted(line.substr(begin - 1, end - begin + 1));
}

// The line that tells why `c` was not understood.
std::string Why(std::string_view line, const CommandLine& c) {
  std::string word = c.word_begin == 0 ? std::string() : WordAt(line, c.word_begin, c.word_end);
  if (c.word_begin != 0 && word.empty()) word = "\"\"";  // an empty word, as it was given
  switch (c.why) {
    case Misread::kEmpty:
      return "Give /C to cut a file or /R to restore one.";
    case Misread::kOption:
      return word + ": give /C to cut a file or /R to restore one.";
    case Misread::kAlone:
      return word + ": /?, -h, --help and --version stand alone.";
    case Misread::kNoName:
      return word + " needs the name of a file after it.";
    case Misread::kSmallSize:
      return word + ": the smallest size is 1 K.";
    case Misread::kLargeSize:
      return word + ": the largest size is 976562499, 953674M or 931G.";
    case Misread::kNotFolder:
      return word + ": not a folder; give one that exists.";
    case Misread::kNeither:
      return word + ": not a size (a whole number of K, M or G) nor a folder.";
    case Misread::kNotAnswer:
      return word + ": the answer is /Y or /N.";
    case Misread::kAfterAnswer:
      return word + ": the answer /Y or /N is the last word.";
    case Misread::kNothing:
      break;
  }
  return std::string();
}

// Shows the command line, how to write it and why it was not understood.
// Returns the exit code, 4. The tabs that the user typed between words stay
// tabs.
int32_t Usage(Run& run, const CommandLine& c) {
  const std::string_view line = run.CMDLINE;
  size_t tab = line.find('\t');
  run.out.Record(" " + std::string(line.substr(0, tab)));
  while (tab != std::string_view::npos) {
    run.out.RecordAsIs("&\t");
    const size_t next = line.find('\t', tab + 1);
    run.out.Record("&" + std::string(line.substr(tab + 1, next - tab - 1)));
    tab = next;
  }
  Help(run);
  // One line, however long the word.
  if (c.why != Misread::kNothing) run.out.Record(" " + std::string(kPrefix) + Why(run.CMDLINE, c));
  return kExitFailed;
}

// Whether `word` reads as a size, in range or not: a sign at most, digits,
// then K, M or G at most.
bool SizeShaped(std::string_view word) {
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  if (!word.empty() && (word.back() == 'K' || word.back() == 'M' || word.back() == 'G')) {
    word.remove_suffix(1);
  }
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// Why a size word that gives no size is not one.
Misread SizeMisread(std::string_view word) {
  if (word.front() == '-') return Misread::kSmallSize;
  if (word.front() == '+') word.remove_prefix(1);
  const bool zero = word.find_first_not_of("0KMG") == std::string_view::npos;
  return zero ? Misread::kSmallSize : Misread::kLargeSize;
}

// Whether `word` looks like an option: / or - and then no other separator.
bool OptionShaped(std::string_view word) {
  return word.size() >= 2 && (word[0] == '/' || word[0] == '-') &&
         word.find_first_of("\\/", 1) == std::string_view::npos;
}

// The answer that `word` (of an upper-cased line) gives, if it is one.
Given AnswerWord(std::string_view word) {
  if (word.size() != 2 || (word[0] != '/' && word[0] != '-')) return Given::kNothing;
  if (word[1] == 'Y') return Given::kYes;
  if (word[1] == 'N') return Given::kNo;
  return Given::kNothing;
}

// Appends an argument so that the tokenizer reads it back as one word:
// from its first to its last character that is not a blank, in double
// quotes where blanks lie between them, each quote in it escaped as Windows
// programs expect. The blanks around it go in as they are.
void AppendArgument(std::string_view part, std::string* tail) {
  const size_t begin = std::min(part.find_first_not_of(' '), part.size());
  const size_t end = part.find_last_not_of(' ') + 1;
  const std::string_view word = part.substr(begin, std::max(end, begin) - begin);
  const bool quoted = word.find(' ') != std::string_view::npos;
  tail->append(part.substr(0, begin));
  if (quoted) *tail += '"';
  size_t slashes = 0;
  for (const char c : word) {
    if (c == '"') tail->append(slashes + 1, '\\');
    slashes = c == '\\' ? slashes + 1 : 0;
    *tail += c;
  }
  if (quoted) {
    tail->append(slashes, '\\');
    *tail += '"';
  }
  tail->append(part.substr(begin + word.size()));
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 32;
}

}  // namespace

Tail CommandTail(int argc, char** argv, size_t length) {
  Tail tail;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (std::any_of(arg.begin(), arg.end(), IsControl)) return {"", std::string(arg)};
    tail.text += ' ';
    AppendArgument(arg, &tail.text);
  }
  if (tail.text.size() < length) tail.text.resize(length, ' ');
  return tail;
}

std::string WordWithControl(std::string_view line) {
  std::string word;  // the current word, without its quotes
  bool in_word = false;
  bool quoted = false;
  bool control = false;
  size_t slashes = 0;  // backslashes just before, not yet in `word`
  for (size_t at = 0; at <= line.size(); ++at) {
    const char c = at < line.size() ? line[at] : ' ';
    if (at == line.size() || (!quoted && (c == ' ' || c == '\t'))) {
      word.append(slashes, '\\');
      if (in_word && control) return word;
      word.clear();
      in_word = control = false;
      slashes = 0;
      continue;
    }
    in_word = true;
    control = control || IsControl(c);
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      word.append(slashes / 2, '\\');
      if (slashes % 2 == 0)
        quoted = !quoted;
      else
        word += '"';
    } else {
      word.append(slashes, '\\');
      word += c;
    }
    slashes = 0;
  }
  return "";
}

int32_t RefuseArgument(Run& run, std::string_view argument) {
  run.out.Message({kPrefix, "An argument holds a control character:"});
  run.out.Message({kIndent, argument});
  run.out.Message(
      {kIndent, "Give the words as arguments of their own, without control characters."});
  return kExitFailed;
}

CommandLine ParseCommandLine(std::string_view line) {
  CommandLine c;
  const auto misread = [&c](Misread why, int32_t begin, int32_t end) {
    c.why = why;
    c.word_begin = begin;
    c.word_end = end;
    return c;
  };
  int32_t IBEG = 0;
  int32_t IEND = 0;
  if (!NXTWRD(line, 1, &IBEG, &IEND)) return misread(Misread::kEmpty, 0, 0);
  const std::string_view first = line.substr(IBEG - 1, IEND - IBEG + 1);
  const bool alone =
      first == "/?" || first == "-?" || first == "-H" || first == "--HELP" || first == "--VERSION";
  int32_t after_begin = 0;
  int32_t after_end = 0;
  if (!NXTWRD(line, IEND + 1, &after_begin, &after_end)) {
    c.help = alone && first != "--VERSION";
    c.version = first == "--VERSION";
    if (alone) return c;
  } else if (alone) {
    return misread(Misread::kAlone, after_begin, after_end);
  }
  const char mark = line[IBEG - 1];
  const char option = line[IEND - 1];
  if (IEND - IBEG != 1 || (mark != '/' && mark != '-') || (option != 'C' && option != 'R')) {
    return misread(Misread::kOption, IBEG, IEND);
  }
  c.CUTMODE = option == 'C';

  if (!NXTWRD(line, IEND + 1, &after_begin, &after_end)) {
    return misread(Misread::kNoName, IBEG, IEND);
  }
  IBEG = after_begin;
  IEND = after_end;
  c.name_begin = IBEG;
  c.name_end = IEND;

  // What follows the name: the size (cut only), the folder, then an answer,
  // each optional. A word that reads as a size is the size.
  bool more = NXTWRD(line, IEND + 1, &IBEG, &IEND);
  const auto word = [&] { return line.substr(IBEG - 1, IEND - IBEG + 1); };
  int64_t MAXSIZE = 0;
  bool size_place = c.CUTMODE;
  if (more && c.CUTMODE && AnswerWord(word()) == Given::kNothing && SizeShaped(word())) {
    MAXSIZE = SizeWordBytes(word());
    if (MAXSIZE <= 0) return misread(SizeMisread(word()), IBEG, IEND);
    size_place = false;
    more = NXTWRD(line, IEND + 1, &IBEG, &IEND);
  }
  if (more && AnswerWord(word()) == Given::kNothing) {
    c.folder_begin = IBEG;
    c.folder_end = IEND;
    c.size_or_folder = size_place;
    more = NXTWRD(line, IEND + 1, &IBEG, &IEND);
  }
  if (more) {
    c.given = AnswerWord(word());
    if (c.given == Given::kNothing) return misread(Misread::kNotAnswer, IBEG, IEND);
    if (NXTWRD(line, IEND + 1, &IBEG, &IEND)) {
      c.given = Given::kNothing;
      return misread(Misread::kAfterAnswer, IBEG, IEND);
    }
  }
  if (c.CUTMODE) c.MAXSIZE = MAXSIZE == 0 ? 32768 : MAXSIZE;
  c.ok = true;
  return c;
}

CommandLine ReadWords(Files* files, std::string_view line) {
  CommandLine c = ParseCommandLine(line);
  // A folder word that names no folder is told before any word after it.
  if (c.folder_begin == 0) return c;
  const std::string folder = WordAt(line, c.folder_begin, c.folder_end);
  FileInfo info;
  // A look-up that fails takes the word as the folder: what comes next
  // explains the failure at the file concerned.
  if (files->QueryFolder(folder, &info) != kOk || info.exists) return c;
  if (!folder.empty() && Separator(folder.back())) {
    c.folder_missing = c.ok;
    return c;
  }
  c.ok = false;
  c.given = Given::kNothing;
  c.why = OptionShaped(folder) ? Misread::kNotAnswer
          : c.size_or_folder   ? Misread::kNeither
                               : Misread::kNotFolder;
  c.word_begin = c.folder_begin;
  c.word_end = c.folder_end;
  return c;
}

int64_t SizeWordBytes(std::string_view word) {
  int shift = 10;
  if (!word.empty() && (word.back() == 'K' || word.back() == 'M' || word.back() == 'G')) {
    shift = word.back() == 'K' ? 10 : word.back() == 'M' ? 20 : 30;
    word.remove_suffix(1);
  }
  const int32_t count = RDINT(word);
  if (count <= 0) return 0;
  const int64_t bytes = int64_t{count} << shift;
  return bytes <= kLargestSize ? bytes : 0;
}

namespace {

// Pieces over what FAT holds do not go onto most sticks and cards: says so,
// and which size does.
void NoteFat32(Run& run) {
  if (run.MAXSIZE <= kLargestOnFat) return;
  run.out.Message({"Pieces this large do not fit on FAT32 media (most sticks and cards);"});
  run.out.Message({"4095M gives pieces that do."});
}

}  // namespace

Outcome ReadCommandLine(Run& run, const CommandLine& c) {
  if (!c.ok) return Usage(run, c);
  run.CUTMODE = c.CUTMODE;
  run.FNAME = WordAt(run.CMDLINE, c.name_begin, c.name_end);
  run.NAMELEN = static_cast<int32_t>(run.FNAME.size());
  run.typed_name = WordAt(run.typed, c.name_begin, c.name_end);
  run.FOLDER.clear();
  if (c.folder_begin != 0) {
    // The new files are spelled after the folder and the file name as typed.
    run.FOLDER = WordAt(run.CMDLINE, c.folder_begin, c.folder_end);
    std::string typed = WordAt(run.typed, c.folder_begin, c.folder_end);
    if (run.FOLDER.empty() || !Separator(run.FOLDER.back())) {
      run.FOLDER += '/';
      typed += '/';
    }
    const size_t leaf = run.typed_name.find_last_of("\\/:");
    run.typed_name = typed + run.typed_name.substr(leaf == std::string::npos ? 0 : leaf + 1);
  }
  if (run.CUTMODE) {
    run.MAXSIZE = c.MAXSIZE;
    run.out.Message({"Maximum size of the pieces:", run.MAXSIZE, " bytes"});
    NoteFat32(run);
    Blocking(run.MAXSIZE, &run.NBLK, &run.BLKSIZE);
  }
  if (c.folder_missing) {
    run.out.Message({kPrefix, "The folder to write into does not exist:"});
    run.out.Message({kIndent, run.FOLDER});
    run.out.Message({kIndent, "Check the folder name, or create the folder first."});
    return kExitFailed;
  }
  return std::nullopt;
}

}  // namespace splix
