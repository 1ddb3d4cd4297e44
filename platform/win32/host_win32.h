// The Windows host with the call that flushes a file's buffers given, so that
// a test can see which files a Persist flushed and make one flush fail.
#ifndef SPLIX_PLATFORM_WIN32_HOST_WIN32_H_
#define SPLIX_PLATFORM_WIN32_HOST_WIN32_H_

#include <windows.h>

#include <memory>

#include "host/host.h"

namespace splix {

// FlushFileBuffers, or a stand-in with its contract: nonzero when done.
struct FlushCalls {
  BOOL (*flush_file_buffers)(HANDLE file);
};

// The host's own call.
const FlushCalls& HostFlushCalls();

// NewHost() is NewWin32Host(HostFlushCalls()); `calls` must outlive the host.
std::unique_ptr<Host> NewWin32Host(const FlushCalls& calls);

}  // namespace splix

#endif  // SPLIX_PLATFORM_WIN32_HOST_WIN32_H_
