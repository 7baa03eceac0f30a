# The build's own helpers, in one place: included once by the top-level CMakeLists.txt.

# lumbra_add_subdirectories() adds every folder of the current source folder that holds a
# CMakeLists.txt, so that a new test, benchmark or tool folder needs no edit here.
function(lumbra_add_subdirectories)
  file(GLOB lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# lumbra_headers_root(FOLDER OUT) sets OUT to the include root of FOLDER (see below), for compile
# commands written by hand.
function(lumbra_headers_root folder out)
  string(REPLACE "/" "-" name ${folder})
  set(${out} ${CMAKE_BINARY_DIR}/include-roots/${name} PARENT_SCOPE)
endfunction()

# lumbra_target_headers(TARGET SCOPE FOLDER) lets TARGET (and, for PUBLIC or INTERFACE, whatever
# links it) include the headers of one source folder by their path from the top of the tree, as in
# "pipeline/kernel/compat.h", and nothing else of the tree. There is no include path to the top of
# the tree itself: the include root of a folder is a build-tree directory holding only a link to that
# folder, so an include that runs against the link order of the targets does not compile.
function(lumbra_target_headers target scope folder)
  lumbra_headers_root(${folder} root)
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# lumbra_target_header_file(TARGET SCOPE FILE) does the same for one header of a folder, as in
# "pipeline/ScratchImages.h", for a target that may see that header and none of its neighbours.
function(lumbra_target_header_file target scope file)
  string(REPLACE "/" "-" name ${file})
  set(root ${CMAKE_BINARY_DIR}/include-roots/file-${name})
  get_filename_component(parent ${root}/${file} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${file} ${root}/${file} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# lumbra_add_test(NAME SOURCES source... LIBS lib...) builds one GoogleTest program and registers its cases.
function(lumbra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # A test sees the headers of its own folder (shared fixtures) besides those of what it links.
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  lumbra_target_headers(${name} PRIVATE ${folder})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LUMBRA_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared")
endfunction()

# lumbra_add_bench(NAME SOURCES a.cpp ... LIBS lib ...) builds one benchmark program.
function(lumbra_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
endfunction()
