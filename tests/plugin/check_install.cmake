# Installs the build tree into a scratch prefix and checks that the whole bundle arrives there,
# binary executable, Info.plist and LUT folder included.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(contents "${PREFIX}/LumbraPRO+.ofx.bundle/Contents")
foreach(path "${contents}/Info.plist" "${contents}/Linux-x86-64/LumbraPRO+.ofx" "${contents}/Resources/LUTs")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND test -x "${contents}/Linux-x86-64/LumbraPRO+.ofx" RESULT_VARIABLE notExecutable)
if(NOT notExecutable EQUAL 0)
  message(FATAL_ERROR "the installed plug-in is not executable")
endif()
file(REMOVE_RECURSE "${PREFIX}")
