# Installs the build tree into a scratch prefix and checks that the whole bundle arrives there,
# binaries executable, Info.plist, LUT folder and icon included, and lumbra-render beside it, finding
# the installed bundle on its own.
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
set(tool "${PREFIX}/bin/lumbra-render")
execute_process(COMMAND test -x "${tool}" RESULT_VARIABLE notExecutable)
if(NOT notExecutable EQUAL 0)
  message(FATAL_ERROR "lumbra-render is not installed as an executable: ${tool}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=OFX_PLUGIN_PATH "${tool}" -v --list presets
                RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said MATCHES "loaded ${PREFIX}/LumbraPRO\\+.ofx.bundle")
  message(FATAL_ERROR "the installed lumbra-render did not load the installed bundle (${status}): ${said}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
