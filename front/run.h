// The program from start-up to its one stop, and the two ways out that do
// not return to it: the fatal stop after a failed console write, and the
// signal handlers (host/port.h), which Main installs over the run's file
// services and console records. The record of the run is console/run_record.h.
#ifndef SPLIX_FRONT_RUN_H_
#define SPLIX_FRONT_RUN_H_

#include <cstdint>
#include <memory>

#include "files/files.h"

namespace splix {

// Ends the process after a failed console write: removes the partial result,
// closes the channels without writing to the console, reports on the
// standard error and exits with code 4.
[[noreturn]] void FatalStop(int32_t status, const char* where);

// The program's file services as `make` gives them, made where an
// allocation that fails ends the run as it does later: the report that the
// memory ran out, on the standard output, and exit code 4. Nothing is made
// when there is not even the room the start-up needs.
std::unique_ptr<Files> StartFiles(std::unique_ptr<Files> (*make)());

// The whole program, from start-up to the stop: never returns. An
// allocation that fails while it starts ends it as StartFiles says.
[[noreturn]] void Main(int argc, char** argv, Files* files);

}  // namespace splix

#endif  // SPLIX_FRONT_RUN_H_
