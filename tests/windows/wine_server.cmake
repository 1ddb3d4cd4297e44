# The wineserver that the tests share. START: keeps it up between them and
# runs the program once, so that the prefix is made before the first test.
# STOP: ends it, when it is still up. Output goes to files: wine's helper
# processes inherit it and would hold a pipe open.
if(STOP)
  execute_process(COMMAND ${WINESERVER} -k RESULT_VARIABLE ignored ERROR_QUIET)
  return()
endif()
# A server does not start without its prefix, which the first run makes:
# when there is none yet (exit code 1), the server kept up is started once
# the first run's own server is gone, and the program run again under it, so
# that wine's helper processes start with their output on these files too.
set(log ${CMAKE_CURRENT_BINARY_DIR}/wine_start.log)
function(run_program)
  execute_process(COMMAND ${WINE} ${PROGRAM} --version RESULT_VARIABLE ran INPUT_FILE /dev/null
    OUTPUT_FILE ${log} ERROR_FILE ${log}.err)
  file(READ ${log} out)
  if(NOT ran EQUAL 0 OR NOT out MATCHES "SPLIX")
    message(FATAL_ERROR "wine could not run ${PROGRAM}: ${ran} ${out}")
  endif()
endfunction()
execute_process(COMMAND ${WINESERVER} -p RESULT_VARIABLE kept INPUT_FILE /dev/null
  OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
run_program()
if(kept EQUAL 1)
  execute_process(COMMAND ${WINESERVER} -w INPUT_FILE /dev/null OUTPUT_FILE /dev/null
    ERROR_FILE /dev/null TIMEOUT 30)
  execute_process(COMMAND ${WINESERVER} -p INPUT_FILE /dev/null OUTPUT_FILE /dev/null
    ERROR_FILE /dev/null)
  run_program()
endif()
