/*
 * Passes the program's arguments and the length unchanged to CommandTail.
 */
#include "front/command_line.h"
#include "host/port.h"

namespace splix {

Tail HostCommandTail(int argc, char** argv, size_t length) {
  return CommandTail(argc, argv, length);
}

}  // namespace splix
