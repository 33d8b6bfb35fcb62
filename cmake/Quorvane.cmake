# quorvane_module(NAME [DEPS lib...]): the static library q_NAME from the .cpp files of src/NAME.
function(quorvane_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(q_${name} STATIC ${sources})
  target_include_directories(q_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(q_${name} PUBLIC q_build_config ${M_DEPS})
  quorvane_shared_headers(q_${name})
endfunction()

# The headers nearly every module reads (the standard library's, GLib's, the JSON library), compiled
# once: parsing them took several seconds of each translation unit. The modules reuse the result of
# q_shared_headers, so they must be compiled with the same options as it.
set(QUORVANE_SHARED_HEADERS <string> <string_view> <vector> <optional> <functional> <memory> <mutex>
    <thread> <chrono> <filesystem> <glib.h> <gio/gio.h> <nlohmann/json.hpp>)
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/shared_headers.cpp" CONTENT "")
add_library(q_shared_headers OBJECT "${CMAKE_BINARY_DIR}/generated/shared_headers.cpp")
target_link_libraries(q_shared_headers PRIVATE q_build_config nlohmann_json::nlohmann_json PkgConfig::GIO)
target_precompile_headers(q_shared_headers PRIVATE ${QUORVANE_SHARED_HEADERS})
function(quorvane_shared_headers target)
  target_precompile_headers(${target} REUSE_FROM q_shared_headers)
endfunction()

# quorvane_test(NAME SOURCES... LIBS... [LABELS...] [SOUND] [SESSION]): one GoogleTest executable, its
# cases registered with CTest; SOUND marks end-to-end cases that measure what the sound server hears;
# SESSION runs unit cases that need a display and a session bus in a private session of their own
# (tests/e2e/session.sh), as the end-to-end cases run.
function(quorvane_test name)
  cmake_parse_arguments(T "SOUND;SESSION" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/native")
  target_precompile_headers(${name} REUSE_FROM q_test_headers)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if("e2e" IN_LIST T_LABELS)
    # Each case runs in a private desktop session of its own (session bus, Xvfb, openbox) with its
    # fake service on a free port, so cases can run side by side; each counts as two processors
    # (the program and its web process) so that a parallel run does not overload the machine.
    target_link_libraries(${name} PRIVATE q_e2e_support)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/e2e/session.sh")
    # Cases that measure what the sound server hears run one at a time and count as four processors:
    # audio is real time, and a web process starved by other sessions starting drops buffers that read
    # as a wrong level.
    # Since they run one after another, they start first (a high cost): the other cases fill the
    # processors beside them, instead of leaving them to run alone at the end. CTest keeps each case's
    # time once it has run, and orders by that after.
    set(extra PROCESSORS 2)
    if(T_SOUND)
      set(extra PROCESSORS 4 RESOURCE_LOCK sound COST 1000)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${T_LABELS}" ${extra} TIMEOUT 180)
  else()
    if(T_SESSION)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/e2e/session.sh")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Settings compiled into every module. The service origin's host alone names the opener's first
# pattern, so that the patterns are plain texts of the executable (the release check counts them).
string(REGEX REPLACE "^[A-Za-z]+://([^/:?#]+).*$" "\\1" QUORVANE_SERVICE_HOST "${QUORVANE_SERVICE_ORIGIN}")
add_library(q_build_config INTERFACE)
target_compile_definitions(q_build_config INTERFACE
  QUORVANE_SERVICE_ORIGIN="${QUORVANE_SERVICE_ORIGIN}"
  QUORVANE_SERVICE_HOST="${QUORVANE_SERVICE_HOST}"
  QUORVANE_MEDIA_ORIGIN="${QUORVANE_MEDIA_ORIGIN}"
  QUORVANE_WS_ORIGIN="${QUORVANE_WS_ORIGIN}"
  $<$<BOOL:${QUORVANE_TEST_HOOKS}>:QUORVANE_TEST_HOOKS=1>)
