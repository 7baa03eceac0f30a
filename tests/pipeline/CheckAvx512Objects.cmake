# Fails when an object of the AVX-512 rows (passes/*Avx512.cpp) defines a weak symbol: an inline
# function or template of a shared header that was not inlined. The linker keeps one copy of such a
# function for the whole program, and if it kept the one built for AVX-512, every caller would run
# AVX-512 code, also on processors without it.
#
#   cmake -DNM=<nm> -DOBJECTS=<the pipeline library's objects> -P CheckAvx512Objects.cmake

set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "Avx512\\.cpp\\.o$")
    continue()
  endif()
  execute_process(COMMAND ${NM} -C --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [WVu] [^\n]*" weak "${symbols}")
  if(weak)
    string(REPLACE ";" "\n  " weak "${weak}")
    message(FATAL_ERROR "${object} defines shared inline code built for AVX-512:\n  ${weak}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no AVX-512 objects among: ${OBJECTS}")
endif()
message(STATUS "${checked} AVX-512 objects define no shared inline code")
