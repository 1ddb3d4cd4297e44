#include "front/command_line.h"
#include "host/port.h"

namespace splix {

std::string HostCommandTail(int argc, char** argv, size_t length) {
  return CommandTail(argc, argv, length);
}

}  // namespace splix
