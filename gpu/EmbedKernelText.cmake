# Turns the stitched kernel text into a C++ source holding it as one constant string, the form in
# which the plug-in carries it to the device compiler.
#
#   cmake -DINPUT=<stitched text> -DOUTPUT=<file.cpp> -P EmbedKernelText.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "EmbedKernelText.cmake needs INPUT and OUTPUT")
endif()

file(READ "${INPUT}" text)
string(FIND "${text}" ")lbkernel\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the kernel text contains the raw-string delimiter )lbkernel\"")
endif()
string(LENGTH "${text}" length)

set(out "// Generated from the stitched kernel text by gpu/EmbedKernelText.cmake; do not edit.\n")
string(APPEND out "#include \"gpu/KernelSource.h\"\n\n")
string(APPEND out "namespace lumbra::gpu {\n\n")
# Split into pieces below the length some compilers allow for one literal; adjacent literals join.
set(pos 0)
string(APPEND out "const char kLumbraKernelSource[] =\n")
while(pos LESS length)
  string(SUBSTRING "${text}" ${pos} 8000 piece)
  string(APPEND out "    R\"lbkernel(${piece})lbkernel\"\n")
  math(EXPR pos "${pos} + 8000")
endwhile()
string(APPEND out "    ;\n\nconst std::size_t kLumbraKernelSourceLength = sizeof(kLumbraKernelSource) - 1;\n\n}  // namespace lumbra::gpu\n")

file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
