# quorvane_module(NAME [DEPS lib...]): the static library q_NAME from the .cpp files of src/NAME.
function(quorvane_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(q_${name} STATIC ${sources})
  target_include_directories(q_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(q_${name} PUBLIC q_build_config ${M_DEPS})
endfunction()

# quorvane_test(NAME SOURCES... LIBS...): one GoogleTest executable, its cases registered with CTest.
function(quorvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/native")
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# Settings compiled into every module.
add_library(q_build_config INTERFACE)
target_compile_definitions(q_build_config INTERFACE
  QUORVANE_SERVICE_ORIGIN="${QUORVANE_SERVICE_ORIGIN}"
  QUORVANE_MEDIA_ORIGIN="${QUORVANE_MEDIA_ORIGIN}"
  QUORVANE_WS_ORIGIN="${QUORVANE_WS_ORIGIN}"
  QUORVANE_VERSION="${PROJECT_VERSION}"
  $<$<BOOL:${QUORVANE_TEST_HOOKS}>:QUORVANE_TEST_HOOKS=1>)
