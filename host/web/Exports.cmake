cmake_minimum_required(VERSION 3.20)
# Writes the main module's export list: the page's own steps and every name
# the side module MODULE imports from it (functions and data alike).
execute_process(COMMAND wasm-objdump -x -j Import ${MODULE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
execute_process(COMMAND wasm-objdump -x -j Export ${MODULE}
  OUTPUT_VARIABLE own RESULT_VARIABLE status2)
if(NOT status EQUAL 0 OR NOT status2 EQUAL 0)
  message(FATAL_ERROR "wasm-objdump cannot read ${MODULE}")
endif()
# What the module defines itself (its GOT names some of them too).
string(REGEX MATCHALL "-> \"[^\"]+\"" defined "${own}")
list(TRANSFORM defined REPLACE "^-> \"(.*)\"$" "\\1")
set(names _main _malloc _free _qv_load _qv_error _qv_start _qv_frame _qv_resize _qv_pixels
  _qv_stride _qv_boxes _qv_width _qv_height _qv_stop _qv_trace _qv_trace_stopped)
string(REGEX MATCHALL "<- (env|GOT\\.mem|GOT\\.func)\\.[^ \n]+" imports "${listing}")
foreach(entry IN LISTS imports)
  string(REGEX REPLACE "^<- (env|GOT\\.mem|GOT\\.func)\\." "" name "${entry}")
  if(NOT name IN_LIST defined AND
     NOT name MATCHES "^(memory|__indirect_function_table|__stack_pointer|__memory_base|__table_base)$")
    list(APPEND names _${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names "\n" text)
file(WRITE ${OUT} "${text}\n")
