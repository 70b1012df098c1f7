# Shared build settings and small helpers for the subsystem folders.

if(LUMAVELL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(LUMAVELL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(LUMAVELL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Where the Debian packages put the real fixtures the tests and tools use.
set(LUMAVELL_PLANETBLUPI_DIR "/usr/share/planetblupi/music" CACHE PATH "planetblupi MIDI files")
set(LUMAVELL_PIANOBOOSTER_DIR "/usr/share/doc/pianobooster/courses" CACHE PATH "pianobooster MIDI files")
set(LUMAVELL_TIMGM6MB_SF2 "/usr/share/sounds/sf2/TimGM6mb.sf2" CACHE FILEPATH "default SoundFont bank")
set(LUMAVELL_FLUIDR3_SF2 "/usr/share/sounds/sf2/FluidR3_GM.sf2" CACHE FILEPATH "second SoundFont bank")
set(LUMAVELL_DEJAVU_TTF "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "text font")
set(LUMAVELL_ICON_TTF "${CMAKE_SOURCE_DIR}/.deps/npm/node_modules/@fortawesome/fontawesome-free/webfonts/fa-solid-900.ttf" CACHE FILEPATH "icon font")

set(LUMAVELL_FIXTURE_DEFINITIONS
  LUMAVELL_PLANETBLUPI_DIR="${LUMAVELL_PLANETBLUPI_DIR}"
  LUMAVELL_PIANOBOOSTER_DIR="${LUMAVELL_PIANOBOOSTER_DIR}"
  LUMAVELL_TIMGM6MB_SF2="${LUMAVELL_TIMGM6MB_SF2}"
  LUMAVELL_FLUIDR3_SF2="${LUMAVELL_FLUIDR3_SF2}"
  LUMAVELL_DEJAVU_TTF="${LUMAVELL_DEJAVU_TTF}"
  LUMAVELL_ICON_TTF="${LUMAVELL_ICON_TTF}"
  LUMAVELL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
)

# lumavell_library(NAME sources... DEPS libs...): one static library per subsystem.
function(lumavell_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # The sanitizer and fuzz builds compile only what their targets need.
  if(LUMAVELL_TSAN OR LUMAVELL_FUZZ)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# lumavell_forbid_includes(TARGET DIRECTORY dir FORBID regexes...): building
# TARGET first checks the .h and .cpp files directly in `dir` and fails when
# one includes a path matching one of the regexes. A library that does not link
# a layer can still see its headers through the shared include folder; this
# keeps it from reaching them.
function(lumavell_forbid_includes target)
  cmake_parse_arguments(ARG "" "DIRECTORY" "FORBID" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${ARG_DIRECTORY}/*.h ${ARG_DIRECTORY}/*.cpp)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes)
  list(JOIN files "\n" file_lines)
  list(JOIN ARG_FORBID "\n" forbid_lines)
  file(WRITE ${base}_files.txt "${file_lines}\n")
  file(WRITE ${base}_forbidden.txt "${forbid_lines}\n")
  add_custom_command(OUTPUT ${base}.stamp
    COMMAND ${CMAKE_COMMAND} -DTARGET_NAME=${target} -DFILE_LIST=${base}_files.txt
            -DFORBID_LIST=${base}_forbidden.txt -DSTAMP=${base}.stamp -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_include_check DEPENDS ${base}.stamp)
  add_dependencies(${target} ${target}_include_check)
endfunction()

# lumavell_test(NAME sources... LIBS libs... [LABELS labels...]): one GoogleTest
# binary, registered with ctest as one test so fixtures load their data once.
find_package(GTest QUIET)
function(lumavell_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # The ThreadSanitizer build carries only the threading tests.
  if(LUMAVELL_TSAN AND NOT "tsan" IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumavell_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE ${LUMAVELL_FIXTURE_DEFINITIONS})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# lumavell_fuzzer(NAME source LIBS libs... SEEDS dirs...): a libFuzzer target
# (only in the fuzz preset).
function(lumavell_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE ${LUMAVELL_FIXTURE_DEFINITIONS})
endfunction()

# lumavell_benchmark(NAME sources... LIBS libs...): a Google Benchmark binary.
find_package(benchmark QUIET)
function(lumavell_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE ${LUMAVELL_FIXTURE_DEFINITIONS})
endfunction()

# lumavell_exclude(list patterns...): drops the files of `list` whose path
# below the current source folder matches one of the patterns (the folder's
# own path takes no part, so a checkout's location cannot exclude anything).
function(lumavell_exclude list)
  set(kept)
  foreach(path IN LISTS ${list})
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${path})
    set(drop FALSE)
    foreach(pattern IN LISTS ARGN)
      if("/${relative}" MATCHES "${pattern}")
        set(drop TRUE)
      endif()
    endforeach()
    if(NOT drop)
      list(APPEND kept ${path})
    endif()
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
endfunction()

# lumavell_subsystem(sub DEPS libs...): the library lumavell_<sub> from every
# .cpp under src/<sub>/ (found again on each build, so a new file needs no edit
# here); header-only until the first .cpp appears.
function(lumavell_subsystem sub)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  lumavell_exclude(sources ${ARG_EXCLUDE})
  if(sources)
    lumavell_library(lumavell_${sub} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    add_library(lumavell_${sub} INTERFACE)
    target_include_directories(lumavell_${sub} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    if(ARG_DEPS)
      target_link_libraries(lumavell_${sub} INTERFACE ${ARG_DEPS})
    endif()
  endif()
endfunction()

# lumavell_subsystem_tests(sub LIBS libs... [EXCLUDE regexes...]): the
# current folder's *Test.cpp (with its subfolders, less the excluded paths)
# become the binary <sub>_tests; *TsanTest.cpp become <sub>_tsan_tests, which
# the ThreadSanitizer run carries too.
function(lumavell_subsystem_tests sub)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  lumavell_exclude(all ${ARG_EXCLUDE})
  set(plain ${all})
  list(FILTER plain EXCLUDE REGEX "TsanTest\\.cpp$")
  set(tsan ${all})
  list(FILTER tsan INCLUDE REGEX "TsanTest\\.cpp$")
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Support.cpp)
  lumavell_exclude(support ${ARG_EXCLUDE})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(plain)
    lumavell_test(${sub}_tests SOURCES ${plain} ${support} LIBS ${ARG_LIBS} TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(tsan)
    lumavell_test(${sub}_tsan_tests SOURCES ${tsan} ${support} LIBS ${ARG_LIBS} LABELS tsan TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt: each
# is one program (or a small group of them) under tools/, bench/ or fuzz/.
function(lumavell_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
