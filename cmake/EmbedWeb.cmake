# Builds web/ with npm (when enabled) and turns its dist folder into q_web_assets: every file as one
# brotli stream (window 22) pulled into the executable with .incbin, plus the sorted script hashes.
# Each build folder builds into a folder of its own, so two of them (the development and the release
# build) may build the client at once: Vite's guard against a second build of the project is bypassed.
add_executable(embed_assets "${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp")
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI PkgConfig::GIO)

set(web_stamp "${CMAKE_BINARY_DIR}/web-build.stamp")
if(QUORVANE_BUILD_WEB AND EXISTS "${CMAKE_SOURCE_DIR}/web/package.json")
  # The folders the client is built from, then the files at web/'s top (a recursive search for those
  # would also find every index.html and package.json below: the page tests' build, node_modules).
  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/src/*" "${CMAKE_SOURCE_DIR}/web/public/*")
  file(GLOB web_top_files CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/web/index.html" "${CMAKE_SOURCE_DIR}/web/package.json"
    "${CMAKE_SOURCE_DIR}/web/vite.config.*" "${CMAKE_SOURCE_DIR}/web/tsconfig*.json")
  set(web_inputs ${web_sources} ${web_top_files})
  add_custom_command(OUTPUT "${web_stamp}"
    COMMAND ${CMAKE_COMMAND} -E env
      VITE_QUORVANE_SERVICE_ORIGIN=${QUORVANE_SERVICE_ORIGIN}
      VITE_QUORVANE_MEDIA_ORIGIN=${QUORVANE_MEDIA_ORIGIN}
      VITE_QUORVANE_WS_ORIGIN=${QUORVANE_WS_ORIGIN}
      VITE_QUORVANE_TEST_HOOKS=$<BOOL:${QUORVANE_TEST_HOOKS}>
      node_modules/.bin/vite build --logLevel warn --outDir "${QUORVANE_WEB_DIST}" --emptyOutDir --bypass-lock
    COMMAND node scripts/check-dist.mjs "${QUORVANE_WEB_DIST}"
    COMMAND ${CMAKE_COMMAND} -E touch "${web_stamp}"
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/web"
    DEPENDS ${web_inputs}
    COMMENT "Building the web client"
    VERBATIM USES_TERMINAL)
else()
  add_custom_command(OUTPUT "${web_stamp}" COMMAND ${CMAKE_COMMAND} -E touch "${web_stamp}")
endif()

set(assets_cpp "${CMAKE_BINARY_DIR}/generated/web_assets.cpp")
add_custom_command(OUTPUT "${assets_cpp}"
  COMMAND embed_assets "${QUORVANE_WEB_DIST}" "${assets_cpp}" "${CMAKE_BINARY_DIR}/generated/web"
  DEPENDS embed_assets "${web_stamp}"
  COMMENT "Embedding the web client"
  VERBATIM)
add_library(q_web_assets STATIC "${assets_cpp}")
target_include_directories(q_web_assets PUBLIC "${CMAKE_SOURCE_DIR}/src")
