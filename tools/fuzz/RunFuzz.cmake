# Runs the resource reader fuzzer for a bounded time from a seed corpus made
# afresh: the stripped add-on with the module's resources, the same resources
# as a stand-alone file, each also with bytes past its resources, and an
# empty resource file.
#   cmake -DFUZZER=... -DRSRC=... -DSTRIP=... -DADDON=... -DDEFINITIONS=...
#         -DWORK=... -DSECONDS=30 -P RunFuzz.cmake
foreach(var FUZZER RSRC STRIP ADDON DEFINITIONS WORK SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzz.cmake: -D${var}=... is missing")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/corpus ${WORK}/crashes)
run(${STRIP} -o ${WORK}/seeds/addon ${ADDON})
run(${RSRC} attach ${DEFINITIONS} ${WORK}/seeds/addon)
run(${RSRC} attach ${DEFINITIONS} ${WORK}/seeds/module.rsrc)
foreach(seed addon module.rsrc)
  file(COPY_FILE ${WORK}/seeds/${seed} ${WORK}/seeds/${seed}.tail)
  file(APPEND ${WORK}/seeds/${seed}.tail "bytes past the resources, which readers need not read\n")
endforeach()
file(WRITE ${WORK}/empty.def "# no resources\n")
run(${RSRC} attach ${WORK}/empty.def ${WORK}/seeds/empty.rsrc)

execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1
          -artifact_prefix=${WORK}/crashes/ ${WORK}/corpus ${WORK}/seeds
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(GLOB found ${WORK}/crashes/*)
  message(FATAL_ERROR "the fuzzer failed (${status}); inputs kept: ${found}")
endif()
