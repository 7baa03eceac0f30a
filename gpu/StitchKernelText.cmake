# Stitches the portable kernel headers into one self-contained text, the form in which the GPU
# driver hands them to the device compiler: compat.h, common.h and LumbraParams.h first, then every
# other pipeline/kernel/*.h in name order. Each project include is replaced by the included file the
# first time it is met and dropped after that, so the text needs no include path and every header
# lands after the headers it depends on.
#
#   cmake -DSOURCE_DIR=<repository root> -DOUTPUT=<file> -P StitchKernelText.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "StitchKernelText.cmake needs SOURCE_DIR and OUTPUT")
endif()

set(_lb_emitted "")

# Appends the text of one header (relative to SOURCE_DIR), with its project includes expanded, to
# the variable named by out_var.
function(_lb_expand rel out_var)
  list(FIND _lb_emitted "${rel}" _seen)
  if(NOT _seen EQUAL -1)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  list(APPEND _lb_emitted "${rel}")
  set(_lb_emitted "${_lb_emitted}" PARENT_SCOPE)

  file(READ "${SOURCE_DIR}/${rel}" text)
  if(text STREQUAL "")
    message(FATAL_ERROR "kernel header ${rel} is empty or unreadable")
  endif()
  set(result "")
  while(TRUE)
    string(REGEX MATCH "#include \"(pipeline/kernel/[A-Za-z0-9_]+\\.h)\"[^\n]*\n?" directive "${text}")
    if(directive STREQUAL "")
      string(APPEND result "${text}")
      break()
    endif()
    set(included "${CMAKE_MATCH_1}")
    string(FIND "${text}" "${directive}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(LENGTH "${directive}" len)
    math(EXPR after_at "${at} + ${len}")
    string(SUBSTRING "${text}" ${after_at} -1 text)
    string(APPEND result "${before}")
    _lb_expand("${included}" inner)
    string(APPEND result "${inner}")
  endwhile()
  set(_lb_emitted "${_lb_emitted}" PARENT_SCOPE)
  set(${out_var} "/* ---- ${rel} ---- */\n${result}\n" PARENT_SCOPE)
endfunction()

file(GLOB others RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/pipeline/kernel/*.h")
list(SORT others)
set(order pipeline/kernel/compat.h pipeline/kernel/common.h pipeline/kernel/LumbraParams.h ${others})

set(all "/* Generated from pipeline/kernel by gpu/StitchKernelText.cmake; do not edit. */\n")
foreach(rel IN LISTS order)
  _lb_expand("${rel}" piece)
  string(APPEND all "${piece}")
endforeach()

file(WRITE "${OUTPUT}.tmp" "${all}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
