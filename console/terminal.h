// The console device: the keyboard read as single raw key presses, and a
// screen that does not follow the redirection of the standard output. A
// platform provides it, the standard output and error and the terminal's
// calls for the signal handlers (host/port.h: NewHostTerminal and the rest),
// in terminal_posix.cc and terminal_win32.cc.
#ifndef SPLIX_CONSOLE_TERMINAL_H_
#define SPLIX_CONSOLE_TERMINAL_H_

#include <cstdint>
#include <memory>

#include "console/console.h"
#include "host/port.h"

namespace splix {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Opens the keyboard: one byte per read, no echo, no line editing. The
  // interrupt key still interrupts. Returns 0 or a failure status.
  virtual int32_t OpenKeyboard() = 0;

  // Opens the screen for writing. Returns 0 or a failure status.
  virtual int32_t OpenScreen() = 0;

  // The screen, valid after OpenScreen succeeded.
  virtual Device* screen() = 0;

  // Reads one key byte: 0, -1 at the end of input, or a failure status. A
  // cursor or function key, or a key pressed with Alt, arrives as the byte 0
  // followed by a code byte.
  virtual int32_t ReadKey(unsigned char* key) = 0;

  // Gives the keyboard back in the mode it had before OpenKeyboard, and
  // closes the keyboard and the screen.
  virtual void Close() = 0;
};

}  // namespace splix

#endif  // SPLIX_CONSOLE_TERMINAL_H_
