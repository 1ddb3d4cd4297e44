#include <windows.h>

#include "host/port.h"

namespace splix {

// Paths go to the file functions as they are, without the \\?\ prefix, so
// MAX_PATH holds, its terminating zero included; a part has 255 characters.
const int kMaxName = MAX_PATH - 1;
const int kMaxPart = 255;

}  // namespace splix
