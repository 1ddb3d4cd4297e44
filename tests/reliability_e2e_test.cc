// Nothing lost, whatever happens: interrupts at every phase of a cut and of a
// restore, a stop and a continue, a terminal that goes away, a console that
// cannot be written, and files that change under the program's feet.
//
// Most phases are hit deterministically: the standard output is a one-page
// pipe that the test does not read, filled in advance so that the program's
// write of one chosen record blocks (RunOptions::block_output_at). While the
// program waits there, the test looks at the disk, sends a signal, changes a
// file or closes the pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

// The signals that end a run after its clean-up.
const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                        SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

std::string SignalName(int sig) {
  static const struct {
    int sig;
    const char* name;
  } kNames[] = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
                {SIGQUIT, "SIGQUIT"}, {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"},
                {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"},
                {SIGPROF, "SIGPROF"}};
  for (const auto& n : kNames) {
    if (n.sig == sig) return n.name;
  }
  return std::to_string(sig);
}

// Checks that a run was ended by `sig`, in time, and gave the terminal back.
void ExpectEndedBy(const RunResult& r, int sig) {
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, sig);
  EXPECT_TRUE(r.termios_restored);
}

// Checks the fatal stop on a standard output that cannot be written.
void ExpectStoppedWritingTheStandardOutput(const RunResult& r) {
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_NE(r.err.find("splix: stopped: writing to the standard output failed"), std::string::npos)
      << r.err;
}

struct Phase;

class ReliabilityTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // Signals, job control, hang-ups, /proc and blocked pipes are POSIX's.
    if (RunsTheWindowsBuild()) GTEST_SKIP() << "POSIX signals, terminals and pipes";
  }

  // A run in the scratch directory driven from the test, each wait up to
  // 10 s; with `block_at`, its write of the record at that byte of its
  // standard output blocks.
  RunOptions Driven(std::vector<std::string> args, int64_t block_at = -1) const {
    RunOptions options = Here(std::move(args));
    options.timeout_ms = 10000;
    options.block_output_at = block_at;
    return options;
  }

  // BIG.ZIP of 2500 bytes: cut with /C BIG.ZIP 1 into 1024 + 1024 + 452.
  std::string MakeBigZip() { return Put("BIG.ZIP", NoCr(2500)); }

  // A.001 (40000 bytes), A.002 (0 bytes), A.003 (5 bytes), A.000 listing them.
  std::string MakeThreePieces() {
    const std::string a1 = NoCr(40000, 2);
    WriteFile(Path("A.001"), a1);
    WriteFile(Path("A.002"), "");
    WriteFile(Path("A.003"), "three");
    WriteFile(Path("A.000"), "A.001\r\nA.002\r\nA.003\r\n");
    return a1 + "three";
  }

  // The files that `args` work on: BIG.ZIP for a cut, the three pieces for a
  // restore. Returns the original.
  std::string MakeFilesFor(const std::vector<std::string>& args) {
    return args[0] == "/C" ? MakeBigZip() : MakeThreePieces();
  }

  // The standard output of a run of `args` that is let alone, with `answer`
  // to its question: for the offsets of its records.
  std::string ReferenceOutput(const std::vector<std::string>& args, const std::string& answer) {
    const std::string kept = dir_;
    dir_ = MakeTempDir();
    MakeFilesFor(args);
    RunOptions options = Here(args, {{"? [Y/N] ", answer}});
    options.stdout_path = MakeTempDir() + "/out";
    RunResult r = RunSplix(options);
    EXPECT_FALSE(r.timed_out);
    std::string out = Contents(options.stdout_path);
    dir_ = kept;
    return out;
  }

  // Where `record` starts in `reference`; -1, a failure, when it is not there.
  static int64_t RecordAt(const std::string& reference, std::string_view record) {
    const size_t at = reference.find(record);
    if (at != std::string::npos) return static_cast<int64_t>(at);
    ADD_FAILURE() << Visible(record) << " not in " << Visible(reference);
    return -1;
  }

  // A run of `args` on new files of MakeFilesFor, whose original it puts
  // in `original`, held at its write of the record at byte `at` of its
  // standard output (after `answer`, if any, is typed at the question):
  // `meanwhile` is called there, then the run goes to its end.
  void RunHeld(const std::vector<std::string>& args, int64_t at,
               const std::function<void(Session&)>& meanwhile, std::string* original, RunResult* r,
               const std::string& answer = "") {
    *original = MakeFilesFor(args);
    Session run(Driven(args, at));
    ASSERT_TRUE(run.started());
    if (!answer.empty()) {
      ASSERT_TRUE(run.WaitFor("? [Y/N] "));
      run.Type(answer);
    }
    ASSERT_TRUE(run.WaitBlockedOnOutput());
    meanwhile(run);
    if (HasFatalFailure()) return;
    *r = run.Finish();
  }

  // The same held at `record`, where a run that is let alone and answers N
  // writes it, in a new scratch directory.
  void RunHeldAt(const std::vector<std::string>& args, std::string_view record,
                 const std::function<void(Session&)>& meanwhile, std::string* original,
                 RunResult* r) {
    const int64_t at = RecordAt(ReferenceOutput(args, "N"), record);
    ASSERT_GE(at, 0);
    dir_ = MakeTempDir();
    RunHeld(args, at, meanwhile, original, r);
  }

  using PhaseCheck = std::function<void(const std::string& original, const RunResult& r,
                                        const std::string& output_before)>;
  void InterruptAtEachPhase(const std::vector<std::string>& args, const std::string& answer,
                            const std::vector<Phase>& phases, const PhaseCheck& check);

  void HangUpAtTheMissingPiece(const RunOptions& options, RunResult* r);
};

// Checks the stop on a file that ended before the size it had: `title` and
// the report on `name`, then `after`, the last thing on the standard output.
void ExpectPrematureEnd(const RunResult& r, std::string_view title, std::string_view name,
                        const std::string& after = "") {
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_TRUE(EndsWith(r.out, Line(title) +
                                  Report(name, {"Unexpected end of file encountered.",
                                                "Check the above file for completeness."}) +
                                  after + kEnd))
      << Visible(r.out);
}

// ---------------------------------------------------------------------------
// Interrupts at each phase of a cut and of a restore.

// A phase of a run: the record of the standard output where the run waits,
// what exists while it waits, and what is left after an interrupt there.
struct Phase {
  const char* name;
  std::string record;
  std::string answer;  // typed at the question first, if not empty
  std::vector<std::string> while_waiting;
  std::vector<std::string> left;
};

// Interrupts a run of `args` at each phase with each of kSignals, and checks
// what exists while it waits and after it; `check` gets the original, the
// result and what the run let alone writes before the phase's record.
void ReliabilityTest::InterruptAtEachPhase(const std::vector<std::string>& args,
                                           const std::string& answer,
                                           const std::vector<Phase>& phases,
                                           const PhaseCheck& check) {
  const std::string reference = ReferenceOutput(args, answer);
  for (const Phase& phase : phases) {
    const int64_t at = RecordAt(reference, phase.record);
    ASSERT_GE(at, 0);
    for (int sig : kSignals) {
      SCOPED_TRACE(std::string(phase.name) + ", " + SignalName(sig));
      dir_ = MakeTempDir();
      std::string original;
      RunResult r;
      const auto interrupt = [&](Session& run) {
        EXPECT_EQ(ListDir(dir_), phase.while_waiting);
        run.Signal(sig);
      };
      ASSERT_NO_FATAL_FAILURE(RunHeld(args, at, interrupt, &original, &r, phase.answer));
      ExpectEndedBy(r, sig);
      EXPECT_EQ(ListDir(dir_), phase.left);
      check(original, r, reference.substr(0, static_cast<size_t>(at)));
    }
  }
}

TEST_F(ReliabilityTest, InterruptsAtEachPhaseOfACut) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const std::vector<Phase> phases = {
      {"before the checks", "\r\nMaximum size of the pieces:", "", {"BIG.ZIP"}, {"BIG.ZIP"}},
      {"the log file just created",
       "\r\nCreated the log file: ",
       "",
       {"BIG.$$$", "BIG.ZIP"},
       {"BIG.ZIP"}},
      {"the file to cut just opened",
       "\r\nCutting file: ",
       "",
       {"BIG.$$$", "BIG.ZIP"},
       {"BIG.ZIP"}},
      {"between two pieces",
       "\rBIG.002  1024 bytes",
       "",
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.ZIP"},
       {"BIG.ZIP"}},
      {"the log file closed, not yet renamed",
       "\rTemporary log file created: ",
       "",
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.003", "BIG.ZIP"},
       {"BIG.ZIP"}},
      {"the log file renamed",
       "\r\nCreated log file: ",
       "",
       {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.SUM", "BIG.ZIP"},
       {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.SUM", "BIG.ZIP"}},
  };
  InterruptAtEachPhase(
      {"/C", "BIG.ZIP", "1"}, "N", phases,
      [&](const std::string& original, const RunResult& r, const std::string& output_before) {
        EXPECT_EQ(r.out, output_before);
        EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
        CheckPieces("BIG.", original);
        for (const char* log : {"BIG.$$$", "BIG.000"}) {
          if (Exists(Path(log))) {
            EXPECT_EQ(Contents(Path(log)), "BIG.001\r\nBIG.002\r\nBIG.003\r\n") << log;
          }
        }
      });
}

TEST_F(ReliabilityTest, InterruptsAtEachPhaseOfARestore) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const std::vector<std::string> all = {"A.000", "A.001", "A.002", "A.003"};
  const std::vector<std::string> all_and_restored = {"A.000", "A.001", "A.002", "A.003", "A.BIN"};
  // Joined under a temporary name until it is complete.
  const std::vector<std::string> all_and_joined = {"A.$$$", "A.000", "A.001", "A.002", "A.003"};
  const std::vector<Phase> phases = {
      {"before the checks", "\r\nSPLIX: ", "", all, all},
      {"the restored file just created", "\r\nRestoring file: ", "", all_and_joined, all},
      {"the log file just opened", "\r\nReading the log file: ", "", all_and_joined, all},
      {"within a piece", "\rA.001      7232 bytes", "", all_and_joined, all},
      {"before the last piece", "\rA.003         5 bytes", "", all_and_joined, all},
      {"the restored file closed", "\rCreated: ", "", all_and_restored, all_and_restored},
      {"deleting the pieces",
       "\rDeleting: A.002",
       "Y",
       {"A.000", "A.002", "A.003", "A.BIN"},
       {"A.000", "A.002", "A.003", "A.BIN"}},
  };
  InterruptAtEachPhase({"/R", "A.BIN"}, "Y", phases,
                       [&](const std::string& original, const RunResult&, const std::string&) {
                         if (Exists(Path("A.BIN"))) {
                           EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
                         }
                         if (Exists(Path("A.000"))) {
                           EXPECT_EQ(Contents(Path("A.000")), "A.001\r\nA.002\r\nA.003\r\n");
                         }
                         if (Exists(Path("A.001"))) {
                           EXPECT_EQ(Contents(Path("A.001")), original.substr(0, 40000));
                         }
                         if (Exists(Path("A.003"))) {
                           EXPECT_EQ(Contents(Path("A.003")), "three");
                         }
                       });
}

// A run of a cut or a restore held at one record of its standard output.
struct HeldRun {
  std::vector<std::string> args;
  std::string record;
  std::vector<std::string> left;
};

// A kill (or a crash, or a power cut) cannot be handled: what was being
// written stays as far as it got, but never under a final name: the log
// file is BIG.$$$ until it is complete, the restored file A.$$$.
TEST_F(ReliabilityTest, AKillLeavesThePartialResultAsFarAsItGot) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const HeldRun cases[] = {
      {{"/C", "BIG.ZIP", "1"},
       "\rBIG.002  1024 bytes",
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.ZIP"}},
      {{"/R", "A.BIN"}, "\rA.001      7232 bytes", {"A.$$$", "A.000", "A.001", "A.002", "A.003"}},
  };
  for (const HeldRun& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string original;
    RunResult r;
    ASSERT_NO_FATAL_FAILURE(RunHeldAt(
        c.args, c.record, [](Session& run) { run.Signal(SIGKILL); }, &original, &r));
    EXPECT_EQ(r.term_signal, SIGKILL);
    EXPECT_FALSE(r.termios_restored);  // nothing could give the terminal back
    EXPECT_EQ(ListDir(dir_), c.left);
    if (c.args[0] == "/C") {
      EXPECT_EQ(Contents(Path("BIG.$$$")), "BIG.001\r\n");
      CheckPieces("BIG.", original);
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    } else {
      // The first block is there, and the rest of its piece may have been
      // copied ahead with it, but nothing of the next piece.
      const std::string partial = Contents(Path("A.$$$"));
      EXPECT_GE(partial.size(), 32768u);
      EXPECT_LE(partial.size(), 40000u);
      EXPECT_TRUE(SameBytes(partial, original.substr(0, partial.size())));
      EXPECT_EQ(Contents(Path("A.000")), "A.001\r\nA.002\r\nA.003\r\n");
    }
  }
}

// An interrupt removes the pieces a cut made only while their names lead to
// them: a piece moved away, and a file put under its name, stay.
TEST_F(ReliabilityTest, AnInterruptedCutSparesAFilePutUnderAPiecesName) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  std::string original;
  RunResult r;
  ASSERT_NO_FATAL_FAILURE(RunHeldAt(
      {"/C", "BIG.ZIP", "1"}, "\rBIG.002  1024 bytes",
      [this](Session& run) {
        ASSERT_EQ(rename(Path("BIG.001").c_str(), Path("MOVED.001").c_str()), 0);
        WriteFile(Path("BIG.001"), "precious\n");
        run.Signal(SIGTERM);
      },
      &original, &r));
  ExpectEndedBy(r, SIGTERM);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.001", "BIG.ZIP", "MOVED.001"}));
  EXPECT_EQ(Contents(Path("BIG.001")), "precious\n");
  EXPECT_TRUE(SameBytes(Contents(Path("MOVED.001")), original.substr(0, 1024)));
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
}

// ---------------------------------------------------------------------------
// Interrupts at each question.

TEST_F(ReliabilityTest, InterruptsAtEachQuestion) {
  for (int sig : kSignals) {
    SCOPED_TRACE(SignalName(sig));

    // The cut's question: the cut is complete and stays so.
    dir_ = MakeTempDir();
    std::string original = MakeBigZip();
    RunResult r = RunSplix(Here({"/C", "BIG.ZIP", "1"}, {{"Delete BIG.ZIP? [Y/N] ", "", sig}}));
    ExpectEndedBy(r, sig);
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.003",
                                                       "BIG.SUM", "BIG.ZIP"}));
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));

    // The question about a missing piece: the partly restored file goes.
    dir_ = MakeTempDir();
    original = MakeThreePieces();
    ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
    r = RunSplix(Here({"/R", "A.BIN"}, {{"away? [Y/N] ", "", sig}}));
    ExpectEndedBy(r, sig);
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));

    // The clean-up question: the restored file is complete and stays.
    dir_ = MakeTempDir();
    original = MakeThreePieces();
    r = RunSplix(Here({"/R", "A.BIN"}, {{"fragments? [Y/N] ", "", sig}}));
    ExpectEndedBy(r, sig);
    EXPECT_EQ(ListDir(dir_),
              (std::vector<std::string>{"A.000", "A.001", "A.002", "A.003", "A.BIN"}));
    EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
  }
}

// The interrupt and quit keys themselves, typed at the question about a
// missing piece: the same clean-up, and the run ends by the key's signal as
// it would end any program.
TEST_F(ReliabilityTest, InterruptKeysTypedAtTheMissingPieceQuestion) {
  const struct {
    const char* key;
    int sig;
  } cases[] = {{"\x03", SIGINT}, {"\x1c", SIGQUIT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(SignalName(c.sig));
    dir_ = MakeTempDir();
    MakeThreePieces();
    ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
    RunResult r = RunSplix(Here({"/R", "A.BIN"}, {{"away? [Y/N] ", c.key}}));
    ExpectEndedBy(r, c.sig);
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
  }
}

// ---------------------------------------------------------------------------
// Interrupts wherever they land in a large cut or restore.

constexpr size_t kLarge = 24 * 1024 * 1024 + 12345;

TEST_F(ReliabilityTest, InterruptsAnywhereInALargeCut) {
  const std::string original = NoCr(kLarge, 5);
  for (int sig : kSignals) {
    SCOPED_TRACE(SignalName(sig));
    dir_ = MakeTempDir();
    WriteFile(Path("BIG.ZIP"), original);
    // The first piece's status: "BIG.001****** bytes".
    RunResult r = RunSplix(
        Here({"/C", "BIG.ZIP", "1000"}, {{"Cutting file: ", ""}, {"****** bytes", "", sig}}));
    ExpectEndedBy(r, sig);
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    const int pieces = CheckPieces("BIG.", original);
    // Until the log file is complete the pieces go with it.
    if (!Exists(Path("BIG.$$$")) && !Exists(Path("BIG.000"))) {
      EXPECT_EQ(pieces, 0);
      EXPECT_FALSE(Exists(Path("BIG.SUM")));
    }
    // A temporary log file is left only once it was closed, complete.
    for (const char* log : {"BIG.$$$", "BIG.000"}) {
      if (Exists(Path(log))) {
        EXPECT_TRUE(SameBytes(Joined(log), original)) << log;
      }
    }
    EXPECT_FALSE(Exists(Path("BIG.$$$")) && Exists(Path("BIG.000")));
  }
}

TEST_F(ReliabilityTest, InterruptsAnywhereInALargeRestore) {
  const std::string original = NoCr(kLarge, 6);
  const size_t piece = 1024 * 1024;
  std::string log;
  std::vector<std::string> pieces;
  for (size_t at = 0, n = 1; at < original.size(); at += piece, ++n) {
    std::string number = std::to_string(n);
    pieces.push_back("A." + std::string(3 - number.size(), '0') + number);
    log += pieces.back() + "\r\n";
  }
  for (int sig : kSignals) {
    SCOPED_TRACE(SignalName(sig));
    dir_ = MakeTempDir();
    for (size_t i = 0; i < pieces.size(); ++i) {
      WriteFile(Path(pieces[i]), original.substr(i * piece, piece));
    }
    WriteFile(Path("A.000"), log);
    RunResult r =
        RunSplix(Here({"/R", "A.BIN"}, {{"Reading the log file: ", ""}, {" bytes", "", sig}}));
    ExpectEndedBy(r, sig);
    // Either no restored file, or (once it was closed) the complete one.
    if (Exists(Path("A.BIN"))) {
      EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original))
          << "a partly restored file was left";
    }
    EXPECT_EQ(Contents(Path("A.000")), log);
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_TRUE(SameBytes(Contents(Path(pieces[i])), original.substr(i * piece, piece)))
          << pieces[i];
    }
  }
}

// ---------------------------------------------------------------------------
// Ctrl-Z and fg.

TEST_F(ReliabilityTest, CtrlZAtTheQuestionGivesTheTerminalBackAndFgResumesRawInput) {
  const std::string original = MakeBigZip();
  RunOptions options = Driven({"/C", "BIG.ZIP", "1"});
  options.job_control = true;
  Session run(options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Delete BIG.ZIP? [Y/N] "));
  EXPECT_TRUE(run.Raw());
  run.Type("\x1a");
  ASSERT_TRUE(run.WaitStopped());
  EXPECT_TRUE(run.ModeAsBefore()) << "the terminal is not in its normal mode while stopped";
  EXPECT_TRUE(run.Mode().c_lflag & ECHO);
  run.Continue();
  EXPECT_TRUE(run.WaitRaw()) << "raw input did not resume";
  run.Type("N");  // a single key, no Enter: only raw input reads it
  RunResult r = run.Finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_NE(r.console.find("Keeping the original file: BIG.ZIP"), std::string::npos)
      << Visible(r.console);
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
}

TEST_F(ReliabilityTest, CtrlZDuringALargeCutThenFgFinishesTheCut) {
  const std::string original = Put("BIG.ZIP", NoCr(kLarge, 7));
  RunOptions options = Driven({"/C", "BIG.ZIP", "1000"});
  options.job_control = true;
  Session run(options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("****** bytes"));  // the first piece is written
  run.Type("\x1a");
  ASSERT_TRUE(run.WaitStopped());
  EXPECT_TRUE(run.ModeAsBefore());
  run.Continue();
  ASSERT_TRUE(run.WaitFor("Delete BIG.ZIP? [Y/N] "));
  EXPECT_TRUE(run.Raw());
  run.Type("n");
  RunResult r = run.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
}

// ---------------------------------------------------------------------------
// The terminal goes away.

// Restores the three pieces without the last one, the terminal hung up at
// the question whether to leave that one away.
void ReliabilityTest::HangUpAtTheMissingPiece(const RunOptions& options, RunResult* r) {
  MakeThreePieces();
  ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
  Session run(options);
  ASSERT_TRUE(run.WaitFor("away? [Y/N] "));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.$$$", "A.000", "A.001", "A.002"}));
  run.HangUp();
  *r = run.Finish();
  EXPECT_FALSE(r->timed_out);
}

TEST_F(ReliabilityTest, HangUpAtTheMissingPieceQuestionRemovesThePartlyRestoredFile) {
  RunResult r;
  ASSERT_NO_FATAL_FAILURE(HangUpAtTheMissingPiece(Driven({"/R", "A.BIN"}), &r));
  EXPECT_EQ(r.term_signal, SIGHUP);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
}

TEST_F(ReliabilityTest, HangUpAtTheCutQuestionKeepsTheCompleteCut) {
  const std::string original = MakeBigZip();
  Session run(Driven({"/C", "BIG.ZIP", "1"}));
  ASSERT_TRUE(run.WaitFor("? [Y/N] "));
  run.HangUp();
  RunResult r = run.Finish();
  EXPECT_EQ(r.term_signal, SIGHUP);
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
}

// With hang-ups ignored (nohup) the run outlives its terminal: the key of the
// question cannot be read. When the messages go to that same terminal, the
// report of the failed read cannot be written either: the fatal stop.
TEST_F(ReliabilityTest, HangUpIgnoredWithTheConsoleOnTheTerminalIsTheFatalStop) {
  RunOptions options = Driven({"/R", "A.BIN"});
  options.ignore_hangup = true;
  RunResult r;
  ASSERT_NO_FATAL_FAILURE(HangUpAtTheMissingPiece(options, &r));
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.err.find("splix: stopped: writing to the standard output failed"), std::string::npos)
      << r.err;
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
}

// The same with the messages redirected to a file: the failed read is
// reported there, then ending the line on the screen fails too. Either way
// the partly restored file does not outlive the run.
TEST_F(ReliabilityTest, HangUpIgnoredWithTheConsoleInAFileRemovesThePartlyRestoredFile) {
  RunOptions options = Driven({"/R", "A.BIN"});
  options.ignore_hangup = true;
  options.stdout_path = MakeTempDir() + "/out";
  RunResult r;
  ASSERT_NO_FATAL_FAILURE(HangUpAtTheMissingPiece(options, &r));
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(EndsWith(Contents(options.stdout_path), Line("*** YES: error during read") + kEnd))
      << Visible(Contents(options.stdout_path));
  EXPECT_NE(r.err.find("splix: stopped: writing to the screen failed"), std::string::npos) << r.err;
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
}

// ---------------------------------------------------------------------------
// The console cannot be written.

TEST_F(ReliabilityTest, ConsoleOnAFullDeviceOrAClosedPipeStopsBeforeAnyFile) {
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "closed pipe" : "/dev/full");
    for (bool cut : {true, false}) {
      dir_ = MakeTempDir();
      const std::string original = cut ? MakeBigZip() : MakeThreePieces();
      const std::vector<std::string> before = ListDir(dir_);
      RunOptions options = Here(cut ? std::vector<std::string>{"/C", "BIG.ZIP", "1"}
                                    : std::vector<std::string>{"/R", "A.BIN"});
      if (pipe) {
        options.stdout_closed_pipe = true;
      } else {
        options.stdout_path = "/dev/full";
      }
      ExpectStoppedWritingTheStandardOutput(RunSplix(options));
      EXPECT_EQ(ListDir(dir_), before);
      if (cut) {
        EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
      }
    }
  }
}

// The reader of the standard output goes away in the middle of the run.
TEST_F(ReliabilityTest, ConsolePipeClosedMidwayRemovesThePartialResult) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const HeldRun cases[] = {
      {{"/C", "BIG.ZIP", "1"}, "\rBIG.002  1024 bytes", {"BIG.ZIP"}},
      {{"/R", "A.BIN"}, "\rA.001      7232 bytes", {"A.000", "A.001", "A.002", "A.003"}},
  };
  for (const HeldRun& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string original;
    RunResult r;
    ASSERT_NO_FATAL_FAILURE(RunHeldAt(
        c.args, c.record, [](Session& run) { run.CloseOutput(); }, &original, &r));
    ExpectStoppedWritingTheStandardOutput(r);
    EXPECT_EQ(ListDir(dir_), c.left);
    if (c.args[0] == "/C") {
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
      CheckPieces("BIG.", original);
    } else {
      EXPECT_EQ(Contents(Path("A.001")), original.substr(0, 40000));
    }
  }
}

// ---------------------------------------------------------------------------
// Files that change while the program works on them: each run is held at the
// record of the file it works on, and the file changes meanwhile.

TEST_F(ReliabilityTest, AFileThatShrinksWhileItIsCut) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  std::string original;
  RunResult r;
  ASSERT_NO_FATAL_FAILURE(RunHeldAt(
      {"/C", "BIG.ZIP", "1"}, "\rBIG.001  1024 bytes",
      [&](Session&) { ASSERT_EQ(truncate(Path("BIG.ZIP").c_str(), 1500), 0); }, &original, &r));
  ExpectPrematureEnd(r, "*** SPLIX: Premature end to the file to cut:", "BIG.ZIP",
                     Line("Removed the file fragment that this cut made."));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
  EXPECT_TRUE(
      SameBytes(Contents(Path("BIG.ZIP")), original.substr(0, 1500)));  // as the test left it
}

TEST_F(ReliabilityTest, APieceThatShrinksWhileItIsRestored) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  std::string original;
  RunResult r;
  ASSERT_NO_FATAL_FAILURE(RunHeldAt(
      {"/R", "A.BIN"}, "\rA.001     40000 bytes",
      [&](Session&) { ASSERT_EQ(truncate(Path("A.001").c_str(), 100), 0); }, &original, &r));
  ExpectPrematureEnd(r, "*** SPLIX: Premature end of the file fragment:", "A.001");
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002", "A.003"}));
  EXPECT_EQ(Contents(Path("A.000")), "A.001\r\nA.002\r\nA.003\r\n");
  EXPECT_EQ(Contents(Path("A.003")), "three");
}

TEST_F(ReliabilityTest, APieceThatGrowsWhileItIsRestoredGivesOnlyItsSizeWhenChecked) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  std::string original;
  RunResult r;
  ASSERT_NO_FATAL_FAILURE(RunHeldAt(
      {"/R", "A.BIN"}, "\rA.001     40000 bytes",
      [&](Session& run) {
        {
          std::ofstream grow(Path("A.001"), std::ios::binary | std::ios::app);
          grow << "appended later";
        }
        run.ReleaseOutput();
        ASSERT_TRUE(run.WaitFor("fragments? [Y/N] "));
        run.Type("N");
      },
      &original, &r));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
}

// ---------------------------------------------------------------------------
// The moments around the partial result's creation and its removal.
//
// strace holds the program for half a second right after the system call
// that creates the partial result, or right after the one that closes it
// before its removal on a failure; Ctrl-C is typed while it is held, so the
// interrupt arrives at exactly that point.

// Where a run is held, and what an interrupt there leaves.
struct Window {
  std::string faults;  // for the fault build; empty: the real program
  std::vector<std::string> left;
};

class ReliabilityWindowTest : public WithStrace<ReliabilityTest> {
 protected:
  // Types Ctrl-C while a run of `args` is held right after the system call
  // `call` on `file`, its partial result.
  void Interrupt(const char* name, const std::vector<std::string>& args, const std::string& call,
                 const std::string& file, const Window& w) {
    SCOPED_TRACE(name);
    dir_ = MakeTempDir();
    MakeFilesFor(args);
    char real[4096];
    ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
    const std::string trace = MakeTempDir() + "/trace";
    // A file descriptor is matched by its full path, a path argument as given.
    const std::string traced = call == "close" ? std::string(real) + "/" + file : file;
    std::vector<std::string> strace_args = {"-f",
                                            "-qq",
                                            "-o",
                                            trace,
                                            "-P",
                                            traced,
                                            "-e",
                                            "trace=" + call,
                                            "-e",
                                            "inject=" + call + ":delay_exit=500000",
                                            w.faults.empty() ? SPLIX_BINARY : SPLIX_FAULTY_BINARY};
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    RunOptions options = Driven(strace_args);
    options.program = strace_;
    if (!w.faults.empty()) options.env = {"SPLIX_FAULTS=" + w.faults};
    Session run(options);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitUntil([&] {
      std::ifstream in(trace);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return text.find("(DELAYED)") != std::string::npos;
    })) << "the call was never held";
    run.Type("\x03");
    ExpectEndedBy(run.Finish(), SIGINT);
    EXPECT_EQ(ListDir(dir_), w.left) << Contents(trace);
  }

  // The same for a cut held at its temporary log file, and for a restore
  // held at its restored file.
  void InterruptBoth(const std::string& call, const Window& cut, const Window& restore) {
    Interrupt("the temporary log file", {"/C", "BIG.ZIP", "1"}, call, "BIG.$$$", cut);
    Interrupt("the restored file", {"/R", "A.BIN"}, call, "A.$$$", restore);
  }
};

// BUG: between the creation of the file and its marking as the partial
// result, an interrupt leaves the new file behind (an empty BIG.$$$, or an
// empty restored file under the final name).
TEST_F(ReliabilityWindowTest, AnInterruptRightAfterThePartialResultIsCreatedRemovesIt) {
  InterruptBoth("openat", {"", {"BIG.ZIP"}}, {"", {"A.000", "A.001", "A.002", "A.003"}});
}

// BUG: a failure unmarks the partial result before it removes it; an
// interrupt in between leaves it behind (a half-written BIG.$$$, or a partly
// restored file under the final name).
TEST_F(ReliabilityWindowTest, AnInterruptWhileAFailureRemovesThePartialResultRemovesIt) {
  InterruptBoth("close", {"read#2=-1", {"BIG.ZIP"}},
                {"read:A.001#2=18476", {"A.000", "A.001", "A.002", "A.003"}});
}

}  // namespace
}  // namespace splix::test
