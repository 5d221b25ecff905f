# The kernel files built for POPCNT, SSE2 or AVX2 must define no weak code (an
# inline function or template instance shared with other files): the
# linker could keep their copy for every caller, and a processor without
# the instructions would then fault in portable code.
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P kernel_symbols.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "kernels_(popcnt|sse2|avx2)\\.cpp\\.o$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND "${NM}" -C "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    if(line MATCHES " W ")  # weak code; shared data (V, u) is the same in every file
      message(FATAL_ERROR "${object} defines a shared symbol: ${line}")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(STATUS "no kernel file for another instruction set in this build")
endif()
