# Writes one LUT of the bundle: the baked table unpacked from SOURCE (an .xz file) when given,
# else a placeholder (a 2-point identity table) that keeps the bundle complete and valid.
# Written beside the target and renamed into place, so that a failed step leaves no
# half-written table behind.
#   cmake -DOUTPUT=<file> [-DSOURCE=<file.xz> -DXZ=<xz program>] -P make_lut.cmake
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
set(tmp "${OUTPUT}.part")
if(SOURCE)
  execute_process(COMMAND "${XZ}" --decompress --stdout "${SOURCE}"
                  OUTPUT_FILE "${tmp}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE "${tmp}")
    message(FATAL_ERROR "cannot unpack ${SOURCE}: ${err}")
  endif()
else()
  get_filename_component(name "${OUTPUT}" NAME_WE)
  file(WRITE "${tmp}"
    "TITLE \"${name} (placeholder: identity)\"\n"
    "# Stands in for the baked table of this name until it is committed as resources/LUTs/.../${name}.cube.xz.\n"
    "LUT_3D_SIZE 2\n"
    "DOMAIN_MIN 0 0 0\n"
    "DOMAIN_MAX 1 1 1\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n")
endif()
file(RENAME "${tmp}" "${OUTPUT}")
