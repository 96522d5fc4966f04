# libFuzzer targets: one per reader of something a person can hand the game.
# Built with -DSKYBALLOON_FUZZ=ON and clang (the `fuzz` preset); scripts/fuzz
# runs them for longer. Each ctest entry runs one target over its corpus in
# tests/fuzz/corpus/<target>, then fuzzes on for SKYBALLOON_FUZZ_SECONDS.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "SKYBALLOON_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(SKYBALLOON_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs past its corpus under ctest")
set(SKYBALLOON_FUZZ_TARGETS room sprite font path sound input_script settings save_file player_record)

enable_testing()
foreach(name IN LISTS SKYBALLOON_FUZZ_TARGETS)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE sb_app)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  file(MAKE_DIRECTORY ${work} ${CMAKE_BINARY_DIR}/fuzz-artifacts)
  set(dict)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/dict/${name}.dict)
    set(dict -dict=${CMAKE_CURRENT_LIST_DIR}/dict/${name}.dict)
  endif()
  # New inputs go to the build folder; the corpus in the repository is only read.
  add_test(NAME fuzz.${name}
    COMMAND fuzz_${name} -max_total_time=${SKYBALLOON_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
      -close_fd_mask=2 -print_final_stats=1 ${dict}
      -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}-
      ${work} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
endforeach()
