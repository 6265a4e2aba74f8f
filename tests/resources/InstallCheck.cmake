# Installs the build, stripped, into WORK and checks that the installed
# add-on still carries its six resources.
#   cmake -DBUILD=... -DWORK=... -DRSRC=... -DLIBDIR=... -P InstallCheck.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK} --strip
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD} failed")
endif()
set(addon ${WORK}/${LIBDIR}/add-ons/Quorvels)
execute_process(COMMAND ${RSRC} list ${addon} RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed add-on's resources do not read back")
endif()
string(REGEX MATCHALL "\n +[1-6]  (MSGG|ICON|MICN|MIMS|APPV) " rows "${listing}")
list(LENGTH rows count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "the installed add-on carries ${count} of its 6 resources:\n${listing}")
endif()
file(REMOVE_RECURSE ${WORK})
