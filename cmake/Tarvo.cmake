# Build rules shared by every folder. A new source file is picked up by
# re-running CMake (globs use CONFIGURE_DEPENDS, so a normal build notices).
#
#   src/<lib>/*.cpp            -> static library <lib> (src/demo/main.cpp is the program)
#   tests/<dir>/*_test.cpp     -> <dir>_tests,   ctest label "unit" (no display)
#   tests/<dir>/*_gltest.cpp   -> <dir>_gltests, ctest label "gl"   (real GL under Xvfb)
#   tests/<dir>/*_e2e.cpp      -> <dir>_e2e,     ctest label "e2e"  (the program under Xvfb)
#   tests/<dir>/*_e2e.sh       -> one ctest test each, label "e2e"
#   tests/support/*.cpp        -> test_support, linked into every test program
#   tools/<name>/*.cpp         -> program <name> (or tools/<name>/CMakeLists.txt)
#   bench/<name>.cpp           -> program bench_<name> (Google Benchmark)
#   fuzz/<name>_fuzz.cpp       -> replay test fuzz_<name> over fuzz/corpus/<name>/,
#                                 and with TARVO_FUZZ a libFuzzer program

function(tarvo_library name)
  if(name STREQUAL "platform_sdl")
    set(dir ${CMAKE_SOURCE_DIR}/src/platform/sdl)
  elseif(name STREQUAL "platform_scripted")
    set(dir ${CMAKE_SOURCE_DIR}/src/platform/scripted)
  else()
    set(dir ${CMAKE_SOURCE_DIR}/src/${name})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/demo/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

function(tarvo_add_tools)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/demo/main.cpp)
    add_executable(tarvo-demo ${CMAKE_SOURCE_DIR}/src/demo/main.cpp)
    target_link_libraries(tarvo-demo PRIVATE ${TARVO_ALL_LIBS} platform_sdl)
  endif()
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(d ${dirs})
    if(NOT IS_DIRECTORY ${d})
      continue()
    endif()
    get_filename_component(tool ${d} NAME)
    if(EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d} ${CMAKE_BINARY_DIR}/tools/${tool})
    else()
      file(GLOB sources CONFIGURE_DEPENDS ${d}/*.cpp)
      if(sources)
        add_executable(${tool} ${sources})
        target_link_libraries(${tool} PRIVATE ${TARVO_ALL_LIBS})
      endif()
    endif()
  endforeach()
endfunction()

function(tarvo_test_program target label sources)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE test_support ${TARVO_ALL_LIBS}
                        platform_scripted platform_sdl GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label})
endfunction()

function(tarvo_add_tests)
  find_package(GTest REQUIRED)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(support)
    add_library(test_support STATIC ${support})
  else()
    add_library(test_support INTERFACE)
  endif()
  target_include_directories(test_support INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_support INTERFACE
    TARVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARVO_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(support)
    target_link_libraries(test_support PUBLIC ${TARVO_ALL_LIBS} platform_scripted platform_sdl GTest::gtest)
  endif()

  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
  foreach(d ${dirs})
    get_filename_component(sub ${d} NAME)
    if(NOT IS_DIRECTORY ${d} OR sub STREQUAL "support")
      continue()
    endif()
    file(GLOB unit CONFIGURE_DEPENDS ${d}/*_test.cpp)
    file(GLOB gl CONFIGURE_DEPENDS ${d}/*_gltest.cpp)
    file(GLOB e2e CONFIGURE_DEPENDS ${d}/*_e2e.cpp)
    file(GLOB e2e_scripts CONFIGURE_DEPENDS ${d}/*_e2e.sh)
    if(unit)
      tarvo_test_program(${sub}_tests unit "${unit}")
    endif()
    if(gl)
      tarvo_test_program(${sub}_gltests gl "${gl}")
    endif()
    if(e2e)
      tarvo_test_program(${sub}_e2e e2e "${e2e}")
    endif()
    foreach(s ${e2e_scripts})
      get_filename_component(sname ${s} NAME_WE)
      add_test(NAME ${sub}.${sname} COMMAND bash ${s} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${sub}.${sname} PROPERTIES LABELS e2e)
    endforeach()
  endforeach()
endfunction()

function(tarvo_add_fuzz_targets)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${targets})
    get_filename_component(base ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${base})
    # Replay: runs every corpus file through the target once, under the
    # build's sanitizers. Works with any compiler.
    add_executable(fuzz_replay_${name} ${src} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_replay_${name} PRIVATE ${TARVO_ALL_LIBS} platform_scripted)
    add_test(NAME fuzz_${name}
             COMMAND fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
    if(TARVO_FUZZ)
      add_executable(fuzz_${name} ${src})
      target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(fuzz_${name} PRIVATE ${TARVO_ALL_LIBS} platform_scripted)
    endif()
  endforeach()
endfunction()

function(tarvo_add_benchmarks)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  find_library(SQUISH_LIBRARY squish)
  find_path(SQUISH_INCLUDE_DIR squish.h)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${benches})
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_link_libraries(bench_${name} PRIVATE ${TARVO_ALL_LIBS} platform_scripted platform_sdl benchmark::benchmark)
    if(SQUISH_LIBRARY AND SQUISH_INCLUDE_DIR)
      target_include_directories(bench_${name} PRIVATE ${SQUISH_INCLUDE_DIR})
      target_link_libraries(bench_${name} PRIVATE ${SQUISH_LIBRARY})
      target_compile_definitions(bench_${name} PRIVATE TARVO_HAVE_SQUISH=1)
    endif()
  endforeach()
endfunction()

# The data tree the program runs in: build/data/Demo is its working
# directory, with ../Models and ../Textures beside it.
function(tarvo_add_data_tree)
  set(out ${CMAKE_BINARY_DIR}/data)
  file(GLOB shaders CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/Demo/*)
  set(copied)
  foreach(s ${shaders})
    get_filename_component(n ${s} NAME)
    add_custom_command(OUTPUT ${out}/Demo/${n}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/Demo
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${s} ${out}/Demo/${n}
      DEPENDS ${s})
    list(APPEND copied ${out}/Demo/${n})
  endforeach()
  set(stamp)
  if(TARGET assetgen)
    # The stamp goes before assetgen runs and comes back only when it
    # succeeded, so a tree left unfinished is made again by the next build.
    # assetgen's output depends on nothing but its own program.
    add_custom_command(OUTPUT ${out}/assets.stamp
      COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/assets.stamp
      COMMAND assetgen ${out}
      COMMAND ${CMAKE_COMMAND} -E touch ${out}/assets.stamp
      DEPENDS assetgen
      COMMENT "Making the demo's data files")
    set(stamp ${out}/assets.stamp)
  endif()
  add_custom_target(data ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/Demo ${out}/Models ${out}/Textures
    DEPENDS ${copied} ${stamp})
endfunction()
