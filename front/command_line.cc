#include "front/command_line.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cut/blocking.h"
#include "front/text.h"

namespace splix {

void Help(Run& run) {
  run.out.Message({"Cut a file in smaller pieces"});
  run.out.Message({"Usage: ", "SPLIX /C file_to_cut [maximum_size_of_the_pieces_in_k]"});
  run.out.Message({"   or: ", "SPLIX /R file_to_restore"});
  run.out.Message({"       ", "/Y or /N at the end answers whether to delete: no key is read"});
}

namespace {

// Shows the command line and how to write it. Returns the exit code, 4.
// The tabs that the user typed between words stay tabs.
int32_t Usage(Run& run) {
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
  return kExitFailed;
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
  int32_t IBEG = 0;
  int32_t IEND = 0;
  if (!NXTWRD(line, 1, &IBEG, &IEND)) return c;
  const std::string_view first = line.substr(IBEG - 1, IEND - IBEG + 1);
  int32_t after_begin = 0;
  int32_t after_end = 0;
  if (!NXTWRD(line, IEND + 1, &after_begin, &after_end)) {
    c.help = first == "/?" || first == "-?" || first == "-H" || first == "--HELP";
    c.version = first == "--VERSION";
  }
  if (IEND - IBEG != 1) return c;
  const char mark = line[IBEG - 1];
  const char option = line[IEND - 1];
  if ((mark != '/' && mark != '-') || (option != 'C' && option != 'R')) return c;
  c.CUTMODE = option == 'C';

  if (!NXTWRD(line, IEND + 1, &IBEG, &IEND)) return c;
  c.name_begin = IBEG;
  c.name_end = IEND;

  // What follows the name: the size (cut only), then an answer, each optional.
  bool more = NXTWRD(line, IEND + 1, &IBEG, &IEND);
  const auto word = [&] { return line.substr(IBEG - 1, IEND - IBEG + 1); };
  int64_t MAXSIZE = 0;
  if (more && c.CUTMODE && AnswerWord(word()) == Given::kNothing) {
    MAXSIZE = SizeWordBytes(word());
    if (MAXSIZE <= 0) return c;
    more = NXTWRD(line, IEND + 1, &IBEG, &IEND);
  }
  if (more) {
    c.given = AnswerWord(word());
    if (c.given == Given::kNothing || NXTWRD(line, IEND + 1, &IBEG, &IEND)) return c;
  }
  if (!c.CUTMODE) {
    c.ok = true;
    return c;
  }
  c.MAXSIZE = MAXSIZE == 0 ? 32768 : MAXSIZE;
  c.ok = true;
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

Outcome ReadCommandLine(Run& run) {
  const CommandLine c = ParseCommandLine(run.CMDLINE);
  if (!c.ok) return Usage(run);
  run.CUTMODE = c.CUTMODE;
  const size_t span = c.name_end - c.name_begin + 1;
  run.FNAME = Unquoted(std::string_view(run.CMDLINE).substr(c.name_begin - 1, span));
  run.NAMELEN = static_cast<int32_t>(run.FNAME.size());
  run.typed_name = Unquoted(std::string_view(run.typed).substr(c.name_begin - 1, span));
  if (!run.CUTMODE) return std::nullopt;
  run.MAXSIZE = c.MAXSIZE;
  run.out.Message({"Maximum size of the pieces:", run.MAXSIZE, " bytes"});
  Blocking(run.MAXSIZE, &run.NBLK, &run.BLKSIZE);
  return std::nullopt;
}

}  // namespace splix
