# Installs the build tree into a scratch prefix and checks that the whole bundle arrives there,
# binaries executable, Info.plist, LUT folder and icon included.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(contents "${PREFIX}/LumbraPRO+.ofx.bundle/Contents")
foreach(path "${contents}/Info.plist" "${contents}/Linux-x86-64/LumbraPRO+.ofx" "${contents}/Linux-x86-64/lumbra-guide"
             "${contents}/Resources/LUTs" "${contents}/Resources/com.lumbra.LumbraProPlus.png")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
foreach(binary LumbraPRO+.ofx lumbra-guide)
  execute_process(COMMAND test -x "${contents}/Linux-x86-64/${binary}" RESULT_VARIABLE notExecutable)
  if(NOT notExecutable EQUAL 0)
    message(FATAL_ERROR "the installed ${binary} is not executable")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
