# The build's own helpers, in one place: included once by the top-level CMakeLists.txt.

# lumbra_add_subdirectories() adds every folder of the current source folder that holds a
# CMakeLists.txt, so that a new area or test folder needs no edit here.
function(lumbra_add_subdirectories)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# lumbra_add_test(NAME SOURCES source... LIBS lib...) builds one GoogleTest program and registers its cases.
function(lumbra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LUMBRA_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared")
endfunction()

# lumbra_add_bench(NAME SOURCES a.cpp ... LIBS lib ...) builds one benchmark program.
function(lumbra_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
endfunction()
