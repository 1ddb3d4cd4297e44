// What interrupts do: Ctrl-C, a terminal hang-up or a termination request
// remove the run's partial result, give the terminal back and end the
// process by that same signal; a stop request gives the terminal back until
// the process is continued. A closed pipe or the file-size limit make an
// ordinary failed write.
#ifndef SPLIX_FRONT_SIGNALS_H_
#define SPLIX_FRONT_SIGNALS_H_

namespace splix {

void InstallSignalHandlers();

}  // namespace splix

#endif  // SPLIX_FRONT_SIGNALS_H_
