# Helpers shared by every folder of the tree.

set(QM_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(QM_WERROR)
  list(APPEND QM_WARNINGS -Werror)
endif()

# Sanitized builds (QM_SANITIZE, and QM_FUZZ which implies it) stop at the first report. The
# library assertions add the bounds checks AddressSanitizer cannot see inside a container's
# capacity. Fuzz builds also instrument every library for libFuzzer's coverage feedback.
set(QM_SANITIZER_FLAGS)
set(QM_SANITIZER_COMPILE_FLAGS)
if(QM_SANITIZE OR QM_FUZZ)
  set(QM_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  set(QM_SANITIZER_COMPILE_FLAGS -D_GLIBCXX_ASSERTIONS)
endif()
if(QM_FUZZ)
  list(APPEND QM_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()
# The ThreadSanitizer build (QM_TSAN) runs the Qt-free core's tests; reports inside system
# libraries that are not instrumented are suppressed by tests/tsan.supp (scripts/test).
if(QM_TSAN)
  set(QM_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

function(qm_apply_flags target)
  target_compile_options(${target} PRIVATE ${QM_WARNINGS} ${QM_SANITIZER_FLAGS}
                         ${QM_SANITIZER_COMPILE_FLAGS})
  if(QM_SANITIZER_FLAGS)
    target_link_options(${target} PRIVATE ${QM_SANITIZER_FLAGS})
  endif()
endfunction()

# qm_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One library per folder; headers are included as "folder/sub/Header.hpp" from src/.
function(qm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qm_apply_flags(${name})
endfunction()

# qm_test(<name> LABEL unit|system|gui SOURCES ... [DEPS ...] [ENV ...] [TIMEOUT s]
#         [PROPERTIES <ctest property> <value> ...])
function(qm_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "qm_test(${name}) needs a LABEL")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  qm_apply_flags(${name})
  set(properties LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
  if(ARG_ENV)
    list(APPEND properties ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt,
# so a new folder joins the build without touching its parent.
function(qm_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qm_folder_library(<name> [DEPS ...]): a library of every .cpp in the current folder, so a new
# source file joins without an edit here.
function(qm_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  qm_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

# qm_folder_tests([DEPS ...] [PROPERTIES ...]): one test executable per *Test.cpp in the current
# folder. *SystemTest.cpp is labelled system, *GuiTest.cpp gui, every other one unit. PROPERTIES
# are given to every test of the folder (see qm_test).
function(qm_folder_tests)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${folder}")
  foreach(source IN LISTS sources)
    get_filename_component(stem "${source}" NAME_WE)
    if(stem MATCHES "SystemTest$")
      set(label system)
    elseif(stem MATCHES "GuiTest$")
      set(label gui)
    else()
      set(label unit)
    endif()
    qm_test(${prefix}_${stem} LABEL ${label} SOURCES "${source}" DEPS ${ARG_DEPS}
            PROPERTIES ${ARG_PROPERTIES})
  endforeach()
endfunction()

# qm_fuzzer(<name> SOURCES ... [DEPS ...]): a libFuzzer target (QM_FUZZ builds only), built by
# the `qm_fuzzers` target. Its seed corpus is tests/fuzz/corpus/<name>/.
function(qm_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  qm_apply_flags(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET qm_fuzzers)
    add_custom_target(qm_fuzzers)
  endif()
  add_dependencies(qm_fuzzers ${name})
endfunction()
