// The program over file services that fail as SPLIX_FAULTS says; used by the
// end-to-end fault tests only.
#include <cstdio>
#include <cstdlib>

#include "files/files.h"
#include "front/run.h"
#include "names/named_files.h"
#include "testing/fault_files.h"

int main(int argc, char** argv) {
  std::unique_ptr<splix::Files> host = splix::StartFiles(splix::NewHostFiles);
  const char* rules = std::getenv("SPLIX_FAULTS");
  splix::FaultFiles faulty(host.get());
  if (rules != nullptr && !faulty.Parse(rules)) {
    std::fprintf(stderr, "splix_faulty: bad SPLIX_FAULTS: %s\n", rules);
    return 2;
  }
  splix::Main(argc, argv, &faulty);
}
