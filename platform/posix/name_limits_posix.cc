#include <limits.h>

#include "host/port.h"

namespace splix {

// PATH_MAX counts the terminating zero byte; NAME_MAX does not.
const int kMaxName = PATH_MAX - 1;
const int kMaxPart = NAME_MAX;

}  // namespace splix
