/*
 * Builds the file services, then hands control to Main, which never returns.
 */
#include "files/files.h"
#include "front/run.h"
#include "names/named_files.h"

int main(int argc, char** argv) {
  std::unique_ptr<splix::Files> files = splix::StartFiles(splix::NewHostFiles);
  splix::Main(argc, argv, files.get());
}
