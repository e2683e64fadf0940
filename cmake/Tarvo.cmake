# Build rules shared by every folder. A new source file is picked up by
# re-running CMake (globs use CONFIGURE_DEPENDS, so a normal build notices).
# What links what is declared in the top CMakeLists.txt, never implied:
#
#   src/<lib>/*.cpp            -> static library <lib>, tarvo_library(<lib> uses...);
#                                 *_posix.cpp only when not WIN32, *_win32.cpp only on WIN32
#   src/demo/main.cpp          -> the program, tarvo_program(...)
#   tests/<dir>/*_test.cpp     -> <dir>_tests,   ctest label "unit" (no display)
#   tests/<dir>/*_gltest.cpp   -> <dir>_gltests, ctest label "gl"   (real GL under Xvfb)
#   tests/<dir>/*_e2e.cpp      -> <dir>_e2e,     ctest label "e2e"  (the program under Xvfb)
#                                 (the three programs: tarvo_tests / tarvo_gltests)
#   tests/<dir>/*_e2e.sh       -> one ctest test each, label "e2e"
#   tests/support/gl_*.cpp     -> test_support_gl (a real GL context)
#   tests/support/*.cpp        -> test_support (the rest), linked into every test program
#   tools/<name>/CMakeLists.txt declares program <name> and what it links
#   bench/<name>.cpp           -> program bench_<name> (Google Benchmark), tarvo_bench
#   fuzz/<name>_fuzz.cpp       -> replay test fuzz_<name> over fuzz/corpus/<name>/,
#                                 and with TARVO_FUZZ a libFuzzer program, tarvo_fuzz
# A test folder, benchmark or fuzz target that is not declared stops the
# configuration, so nothing is left out of the build unnoticed.

# Where a service differs between the systems, each side is a file of its
# own: name_posix.cpp (and its tests, name_posix_test.cpp or
# name_posix_gltest.cpp) is built everywhere but Windows, name_win32.cpp
# (and its tests) only on Windows. The SDL backend's tests (sdl_*) build
# where that backend does.
function(tarvo_filter_system_sources var)
  set(list ${${var}})
  if(WIN32)
    list(FILTER list EXCLUDE REGEX "_posix(_test|_gltest)?\\.cpp$")
    list(FILTER list EXCLUDE REGEX "/sdl_[^/]*\\.cpp$")
  else()
    list(FILTER list EXCLUDE REGEX "_win32(_test|_gltest)?\\.cpp$")
  endif()
  set(${var} ${list} PARENT_SCOPE)
endfunction()

# tarvo_library(name uses...): the libraries are declared from the bottom of
# the stack up, and a library may use only libraries declared before it.
# platform_<backend> is the folder src/platform/<backend>.
function(tarvo_library name)
  if(name MATCHES "^platform_(.+)$")
    set(dir ${CMAKE_SOURCE_DIR}/src/platform/${CMAKE_MATCH_1})
  else()
    set(dir ${CMAKE_SOURCE_DIR}/src/${name})
  endif()
  get_property(below GLOBAL PROPERTY TARVO_STACK)
  foreach(used ${ARGN})
    if(NOT used MATCHES "::" AND NOT used IN_LIST below)
      message(FATAL_ERROR "library ${name} uses ${used}, which is not declared below it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TARVO_STACK ${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/demo/main\\.cpp$")
  tarvo_filter_system_sources(sources)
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

# tarvo_program(name source uses...)
function(tarvo_program name source)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${source})
    add_executable(${name} ${CMAKE_SOURCE_DIR}/${source})
    target_link_libraries(${name} PRIVATE ${ARGN})
  endif()
endfunction()

function(tarvo_add_tools)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(d ${dirs})
    if(NOT IS_DIRECTORY ${d})
      continue()
    endif()
    get_filename_component(tool ${d} NAME)
    if(NOT EXISTS ${d}/CMakeLists.txt)
      message(FATAL_ERROR "tools/${tool} has no CMakeLists.txt naming what it links")
    endif()
    add_subdirectory(${d} ${CMAKE_BINARY_DIR}/tools/${tool})
  endforeach()
endfunction()

function(tarvo_declare kind name)
  set_property(GLOBAL APPEND PROPERTY TARVO_DECLARED_${kind} ${name})
endfunction()

function(tarvo_test_program target label sources)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE test_support ${ARGN}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  # A cross-built test program runs elsewhere (the Windows ones under Wine,
  # scripts/windows-tests.sh), not through this build's ctest.
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label})
  endif()
endfunction()

# The helpers under tests/support: test_support (include paths, the source
# and build folders, and every helper that needs no GL) and test_support_gl
# (the real window and GL context).
function(tarvo_test_support)
  find_package(GTest REQUIRED)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  set(gl_support ${support})
  list(FILTER gl_support INCLUDE REGEX "/gl_[^/]*\\.cpp$")
  list(FILTER support EXCLUDE REGEX "/gl_[^/]*\\.cpp$")
  if(support)
    add_library(test_support STATIC ${support})
    target_link_libraries(test_support PUBLIC GTest::gtest)
    set(scope PUBLIC)
  else()
    add_library(test_support INTERFACE)
    target_link_libraries(test_support INTERFACE GTest::gtest)
    set(scope INTERFACE)
  endif()
  target_include_directories(test_support ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # The stack's layers, bottom first: the folders of the libraries in the
  # order they were declared, then tools/.
  get_property(stack GLOBAL PROPERTY TARVO_STACK)
  set(layers)
  foreach(lib ${stack})
    string(REGEX REPLACE "^platform_.*$" "platform" folder ${lib})
    if(NOT folder IN_LIST layers)
      list(APPEND layers ${folder})
    endif()
  endforeach()
  list(APPEND layers tools)
  list(JOIN layers " " layers)
  target_compile_definitions(test_support ${scope}
    TARVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARVO_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TARVO_LAYERS="${layers}")
  if(gl_support)
    add_library(test_support_gl STATIC ${gl_support})
    target_link_libraries(test_support_gl PUBLIC test_support gl ${TARVO_SYSTEM_PLATFORM} GTest::gtest)
  endif()
endfunction()

# tarvo_tests(dir uses...): the unit and e2e programs of tests/<dir>.
function(tarvo_tests dir)
  tarvo_declare(tests ${dir})
  set(d ${CMAKE_SOURCE_DIR}/tests/${dir})
  file(GLOB unit CONFIGURE_DEPENDS ${d}/*_test.cpp)
  file(GLOB e2e CONFIGURE_DEPENDS ${d}/*_e2e.cpp)
  tarvo_filter_system_sources(unit)
  tarvo_filter_system_sources(e2e)
  if(unit)
    tarvo_test_program(${dir}_tests unit "${unit}" ${ARGN})
  endif()
  if(e2e)
    tarvo_test_program(${dir}_e2e e2e "${e2e}" ${ARGN})
  endif()
endfunction()

# tarvo_gltests(dir uses...): the GL programs of tests/<dir>.
function(tarvo_gltests dir)
  tarvo_declare(gltests ${dir})
  file(GLOB gl CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_gltest.cpp)
  tarvo_filter_system_sources(gl)
  if(gl)
    tarvo_test_program(${dir}_gltests gl "${gl}" ${ARGN})
  endif()
endfunction()

# Every tests/<dir>/*_e2e.sh; the scripts run the built programs.
function(tarvo_add_test_scripts)
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/*_e2e.sh)
  foreach(s ${scripts})
    get_filename_component(d ${s} DIRECTORY)
    get_filename_component(sub ${d} NAME)
    get_filename_component(sname ${s} NAME_WE)
    add_test(NAME ${sub}.${sname} COMMAND bash ${s} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    # A script that cannot run here (for example without the generated
    # data) exits with 77 and is reported as skipped, not passed.
    set_tests_properties(${sub}.${sname} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77)
  endforeach()
endfunction()

# tarvo_fuzz(name uses...): fuzz/<name>_fuzz.cpp.
function(tarvo_fuzz name)
  tarvo_declare(fuzz ${name})
  # The corpus replays run in the native builds only.
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(src ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cpp)
  # Replay: runs every corpus file through the target once, under the
  # build's sanitizers. Works with any compiler.
  add_executable(fuzz_replay_${name} ${src} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${name} PRIVATE ${ARGN})
  add_test(NAME fuzz_${name}
           COMMAND fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
  if(TARVO_FUZZ)
    add_executable(fuzz_${name} ${src})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  endif()
endfunction()

# tarvo_bench(name uses...): bench/<name>.cpp, when Google Benchmark is there.
function(tarvo_bench name)
  tarvo_declare(bench ${name})
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  find_library(SQUISH_LIBRARY squish)
  find_package(OpenMP QUIET COMPONENTS CXX)
  find_path(SQUISH_INCLUDE_DIR squish.h)
  # Embree 3: the ray tracer the light volume benchmark compares with.
  find_library(EMBREE3_LIBRARY embree3)
  find_path(EMBREE3_INCLUDE_DIR embree3/rtcore.h)
  add_executable(bench_${name} ${CMAKE_SOURCE_DIR}/bench/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARGN} benchmark::benchmark)
  if(SQUISH_LIBRARY AND SQUISH_INCLUDE_DIR)
    target_include_directories(bench_${name} PRIVATE ${SQUISH_INCLUDE_DIR})
    target_link_libraries(bench_${name} PRIVATE ${SQUISH_LIBRARY})
    target_compile_definitions(bench_${name} PRIVATE TARVO_HAVE_SQUISH=1)
    # libsquish shares its work out with OpenMP: the benchmarks set its
    # thread count through the same runtime.
    if(OpenMP_CXX_FOUND)
      target_link_libraries(bench_${name} PRIVATE OpenMP::OpenMP_CXX)
      target_compile_definitions(bench_${name} PRIVATE TARVO_HAVE_OPENMP=1)
    endif()
  endif()
  if(EMBREE3_LIBRARY AND EMBREE3_INCLUDE_DIR)
    target_include_directories(bench_${name} PRIVATE ${EMBREE3_INCLUDE_DIR})
    target_link_libraries(bench_${name} PRIVATE ${EMBREE3_LIBRARY})
    target_compile_definitions(bench_${name} PRIVATE TARVO_HAVE_EMBREE3=1)
  endif()
  target_compile_definitions(bench_${name} PRIVATE TARVO_BUILD_DATA_DIR="${CMAKE_BINARY_DIR}/data")
endfunction()

function(tarvo_require_declared kind name what)
  get_property(declared GLOBAL PROPERTY TARVO_DECLARED_${kind})
  if(NOT name IN_LIST declared)
    message(FATAL_ERROR "${what} is not declared in CMakeLists.txt (what does it link?)")
  endif()
endfunction()

# Stops the configuration when a test folder, fuzz target or benchmark has
# no declaration of what it links.
function(tarvo_check_declared)
  if(TARVO_TESTS)
    file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
    foreach(d ${dirs})
      get_filename_component(sub ${d} NAME)
      if(NOT IS_DIRECTORY ${d} OR sub STREQUAL "support")
        continue()
      endif()
      file(GLOB unit ${d}/*_test.cpp ${d}/*_e2e.cpp)
      file(GLOB gl ${d}/*_gltest.cpp)
      if(unit)
        tarvo_require_declared(tests ${sub} "tests/${sub} (unit or e2e programs)")
      endif()
      if(gl)
        tarvo_require_declared(gltests ${sub} "tests/${sub} (GL programs)")
      endif()
    endforeach()
    file(GLOB targets ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
    foreach(src ${targets})
      get_filename_component(base ${src} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" name ${base})
      tarvo_require_declared(fuzz ${name} "fuzz/${base}.cpp")
    endforeach()
  endif()
  if(TARVO_BENCH)
    file(GLOB benches ${CMAKE_SOURCE_DIR}/bench/*.cpp)
    foreach(src ${benches})
      get_filename_component(name ${src} NAME_WE)
      tarvo_require_declared(bench ${name} "bench/${name}.cpp")
    endforeach()
  endif()
endfunction()

# The data tree the program runs in: build/data/Demo is its working
# directory, with ../Models and ../Textures beside it.
function(tarvo_add_data_tree)
  set(out ${CMAKE_BINARY_DIR}/data)
  file(GLOB shaders CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/Demo/*)
  set(copied)
  # Each file is copied beside the tree and renamed into place: a copy
  # straight over it (cmake -E copy removes the old file first) leaves the
  # file missing or short for a moment, and a demo, a test or the packing
  # script reading the tree during a rebuild would see that.
  set(staging ${CMAKE_BINARY_DIR}/data-staging)
  foreach(s ${shaders})
    get_filename_component(n ${s} NAME)
    add_custom_command(OUTPUT ${out}/Demo/${n}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/Demo ${staging}
      COMMAND ${CMAKE_COMMAND} -E copy ${s} ${staging}/${n}
      COMMAND ${CMAKE_COMMAND} -E rename ${staging}/${n} ${out}/Demo/${n}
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
