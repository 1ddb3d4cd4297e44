#include "front/command_line.h"

#include "front/text.h"

namespace splix {
namespace {

[[noreturn]] void Usage(Run& run) {
  run.out.Message({run.CMDLINE});
  run.out.Message({"Cut a file in smaller pieces"});
  run.out.Message({"Usage: ", "SPLIX /C file_to_cut [maximum_size_of_the_pieces_in_k]"});
  run.out.Message({"   or: ", "SPLIX /R file_to_restore"});
  run.Stop(4);
}

}  // namespace

std::string CommandTail(int argc, char** argv, size_t length) {
  std::string tail(length, ' ');
  size_t at = 0;
  for (int i = 1; i < argc && at < length; ++i) {
    ++at;  // the blank before each argument
    for (const char* c = argv[i]; *c != '\0' && at < length; ++c) tail[at++] = *c;
  }
  return tail;
}

void Blocking(int32_t MAXSIZE, int32_t* NBLK, int32_t* BLKSIZE) {
  *NBLK = 1;
  while (int64_t{*NBLK} * 32768 < MAXSIZE) *NBLK *= 2;
  *BLKSIZE = static_cast<int32_t>((int64_t{*NBLK} / 2 + MAXSIZE) / *NBLK);
}

void ReadCommandLine(Run& run) {
  const std::string_view line = run.CMDLINE;
  int32_t IBEG = 0;
  int32_t IEND = 0;
  if (!NXTWRD(line, 1, &IBEG, &IEND) || IEND - IBEG != 1) Usage(run);
  const char mark = line[IBEG - 1];
  const char option = line[IEND - 1];
  if ((mark != '/' && mark != '-') || (option != 'C' && option != 'R')) Usage(run);
  run.CUTMODE = option == 'C';

  if (!NXTWRD(line, IEND + 1, &IBEG, &IEND)) Usage(run);
  run.FNAME = run.CMDLINE.substr(IBEG - 1, IEND - IBEG + 1);
  run.NAMELEN = IEND - IBEG + 1;
  run.files->SetSpelling(std::string_view(run.TYPED).substr(IBEG - 1, run.NAMELEN));

  const bool more = NXTWRD(line, IEND + 1, &IBEG, &IEND);
  if (!run.CUTMODE) {
    if (more) Usage(run);
    return;
  }
  run.MAXSIZE = 0;
  if (more) {
    run.MAXSIZE = RDINT(line.substr(IBEG - 1, IEND - IBEG + 1));
    if (run.MAXSIZE <= 0) Usage(run);
    if (NXTWRD(line, IEND + 1, &IBEG, &IEND)) Usage(run);
  }
  if (run.MAXSIZE > 1000000) Usage(run);
  run.MAXSIZE <<= 10;
  if (run.MAXSIZE == 0) run.MAXSIZE = 32768;
  run.out.Message({"Maximum size of the pieces:", run.MAXSIZE, " bytes"});
  Blocking(run.MAXSIZE, &run.NBLK, &run.BLKSIZE);
}

}  // namespace splix
