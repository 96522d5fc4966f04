# The browser build: the same engine, game and application loop compiled to
# WebAssembly with emscripten, on the web platform of src/platform/web. It is
# included by the top-level CMakeLists.txt when the emscripten toolchain is in
# use (the `web` preset), which builds the same libraries from the same file
# lists with what is set here; sb_web_page() then writes the whole page to
# SKYBALLOON_WEB_PAGE_DIR.

set(SKYBALLOON_WEB_PAGE_DIR "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page is written")
set(SKYBALLOON_WEB_SQLITE_DIR "" CACHE PATH "A folder holding the SQLite amalgamation (sqlite3.c, sqlite3.h)")

if(NOT EXISTS "${SKYBALLOON_WEB_SQLITE_DIR}/sqlite3.c" OR NOT EXISTS "${SKYBALLOON_WEB_SQLITE_DIR}/sqlite3.h")
  message(FATAL_ERROR "SKYBALLOON_WEB_SQLITE_DIR=${SKYBALLOON_WEB_SQLITE_DIR}: no sqlite3.c and sqlite3.h there "
                      "(scripts/web fetches them)")
endif()

# The header-only libraries come from the system's /usr/include, which cannot
# be put on emscripten's include path whole (its C library headers would
# shadow emscripten's own): a folder of links to just those.
set(SB_WEB_SYSINCLUDE "${CMAKE_BINARY_DIR}/sysinclude")
file(MAKE_DIRECTORY "${SB_WEB_SYSINCLUDE}")
foreach(dep nlohmann CLI)
  if(NOT EXISTS "/usr/include/${dep}")
    message(FATAL_ERROR "/usr/include/${dep} is missing (scripts/deps installs it)")
  endif()
  if(NOT EXISTS "${SB_WEB_SYSINCLUDE}/${dep}")
    file(CREATE_LINK "/usr/include/${dep}" "${SB_WEB_SYSINCLUDE}/${dep}" SYMBOLIC)
  endif()
endforeach()

enable_language(C)

set(SB_WEB_LINK -fwasm-exceptions)
# The header-only libraries and the compiler's settings, for every library.
add_library(sb_web_headers INTERFACE)
target_include_directories(sb_web_headers SYSTEM INTERFACE "${SB_WEB_SYSINCLUDE}")
target_compile_options(sb_web_headers INTERFACE -fwasm-exceptions
                       "SHELL:-include ${CMAKE_SOURCE_DIR}/src/platform/web/compat/from_chars_real.h")

add_library(sb_sqlite STATIC "${SKYBALLOON_WEB_SQLITE_DIR}/sqlite3.c")
target_include_directories(sb_sqlite SYSTEM PUBLIC "${SKYBALLOON_WEB_SQLITE_DIR}")
target_compile_definitions(sb_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_WAL
                                             SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_DEPRECATED SQLITE_DQS=0)
target_compile_options(sb_sqlite PRIVATE -w)
set_target_properties(sb_sqlite PROPERTIES LINKER_LANGUAGE C)

set(SB_JSON_LIBS sb_web_headers)
set(SB_APP_LIBS)
# No SDL and no screenshots: the canvas shows the picture.
set(SB_PLATFORM_SOURCES ${COMMON_PLATFORM_SOURCES} ${LOCAL_SOURCES} ${WEB_CORE_SOURCES} ${WEB_SOURCES})
set(SB_PLATFORM_LIBS sb_sqlite)
set(SB_APP_SOURCES app/web/window_platform.cpp app/web/online_transport.cpp)
set(SB_ASSET_DIR "/assets")

# The module and the page around it, once the libraries are made.
function(sb_web_page)
  add_executable(skyballoon app/web/main.cpp)
  target_link_libraries(skyballoon PRIVATE sb_app)
  set_target_properties(skyballoon PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${SKYBALLOON_WEB_PAGE_DIR}" SUFFIX ".js")
  set(SB_WEB_EXPORTS
    _main _malloc _free _sbweb_start _sbweb_display _sbweb_pointer _sbweb_key _sbweb_motion _sbweb_orientation
    _sbweb_visibility _sbweb_frame _sbweb_watching _sbweb_state _sbweb_run_headless
    _sbweb_stat _sbweb_time_passes _sbweb_pass_time _sbweb_focus_lost _sbweb_gamepad)
  list(JOIN SB_WEB_EXPORTS "," SB_WEB_EXPORTS_LIST)
  target_link_options(skyballoon PRIVATE
    ${SB_WEB_LINK}
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:-s ENVIRONMENT=web"
    "SHELL:-s ALLOW_MEMORY_GROWTH=1"
    "SHELL:-s INITIAL_MEMORY=33554432"
    "SHELL:-s EXIT_RUNTIME=0"
    "SHELL:-s EXPORTED_FUNCTIONS=${SB_WEB_EXPORTS_LIST}"
    "SHELL:-s EXPORTED_RUNTIME_METHODS=FS,ccall,UTF8ToString"
    "SHELL:-s MODULARIZE=0")
  set_property(TARGET skyballoon APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/assets")

  # The page around the module: its own HTML, script, manifest, service worker
  # and icons.
  file(GLOB SB_WEB_PAGE_FILES CONFIGURE_DEPENDS web/*)
  add_custom_target(web_page ALL
    COMMAND node "${CMAKE_SOURCE_DIR}/web/tools/build_page.js" "${CMAKE_SOURCE_DIR}" "${SKYBALLOON_WEB_PAGE_DIR}"
    DEPENDS ${SB_WEB_PAGE_FILES} skyballoon
    COMMENT "Writing the page to ${SKYBALLOON_WEB_PAGE_DIR}"
    VERBATIM)
endfunction()
