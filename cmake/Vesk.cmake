# Test sources (only the tests' own code: what they test is built into the
# libraries with the build's flags) are built for compile speed: they take two
# thirds of a clean build at full optimisation and debug information.
set(VESK_TEST_CODE_FLAGS "-O1;-g1" CACHE STRING "Compile flags added to test sources")

find_program(VESK_ENV_PROGRAM env REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VESK_RUN_GTEST "${CMAKE_CURRENT_LIST_DIR}/run_gtest.py")
set(VESK_SELECT_TESTS "${CMAKE_CURRENT_LIST_DIR}/select_tests.py")

# Every CTest test has a timeout: a few times what it takes on 2 cores,
# with a floor for the short ones, which a loaded machine slows the most.
# Sanitized builds run several times slower.
set(VESK_TEST_TIMEOUT_FACTOR 4)
set(VESK_TEST_TIMEOUT_FLOOR 60)
if(VESK_SANITIZE)
  set(VESK_TEST_TIMEOUT_FACTOR 16)
endif()
# The longest a case of its own takes on 2 cores, measured, but for the suites
# a test names as slow.
set(VESK_CASE_SECONDS 15)
# What a shared-process test takes on top of its suites' times: its first
# applications on an empty driver cache (measured: the device suites take 118 s
# so, their times 47), and a new process after a crash. The first case of each
# process has that much more patience too.
set(VESK_PROCESS_START_SECONDS 240)

# The entries that run many cases in one process through the runner: found by
# their label (scripts/test runs one of their cases by name through it), and
# skipped where GTEST_FILTER selects none of their cases but some of another
# entry's. Each is listed in the build's manifest, which each of them reads:
# a GTEST_FILTER that selects no case of any entry (a name mistyped) fails
# every entry a run reaches, whichever of them it selects.
set(VESK_SHARED_PROCESS_PROPERTIES LABELS shared_process SKIP_RETURN_CODE 77)
set(VESK_SHARED_PROCESS_MANIFEST "${PROJECT_BINARY_DIR}/shared_process_tests.txt")

# vesk_shared_process_test(NAME name RUNNER_ARGS ... COMMAND ... [WORKING_DIRECTORY dir] [PROPERTIES ...])
# One such entry: the runner with RUNNER_ARGS runs COMMAND (a test program,
# or env(1) and one, with its --gtest_filter). Each is listed in the manifest
# (vesk_shared_process_manifest).
function(vesk_shared_process_test)
  cmake_parse_arguments(S "" "NAME;WORKING_DIRECTORY" "RUNNER_ARGS;COMMAND;PROPERTIES" ${ARGN})
  set(runner ${Python3_EXECUTABLE} ${VESK_RUN_GTEST} --manifest ${VESK_SHARED_PROCESS_MANIFEST} ${S_RUNNER_ARGS})
  add_test(NAME "${S_NAME}" COMMAND ${runner} -- ${S_COMMAND} WORKING_DIRECTORY "${S_WORKING_DIRECTORY}")
  set_tests_properties("${S_NAME}" PROPERTIES ${S_PROPERTIES} ${VESK_SHARED_PROCESS_PROPERTIES})
  # One line each: its name, its folder, and its runner's arguments; no
  # argument holds a newline or a semicolon.
  set(entry "test\t${S_NAME}\nfolder\t${S_WORKING_DIRECTORY}")
  foreach(arg IN ITEMS ${runner} -- ${S_COMMAND})
    string(APPEND entry "\narg\t${arg}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VESK_SHARED_PROCESS_TESTS "${entry}")
endfunction()

# vesk_shared_process_manifest(): called last, after every folder's tests;
# writes the manifest of the entries.
function(vesk_shared_process_manifest)
  get_property(entries GLOBAL PROPERTY VESK_SHARED_PROCESS_TESTS)
  string(JOIN "\n" content ${entries})
  file(GENERATE OUTPUT "${VESK_SHARED_PROCESS_MANIFEST}" CONTENT "${content}\n")
endfunction()

# vesk_test_timeout(out seconds): the timeout of a test that takes `seconds`.
function(vesk_test_timeout out seconds)
  math(EXPR timeout "${seconds} * ${VESK_TEST_TIMEOUT_FACTOR}")
  if(timeout LESS VESK_TEST_TIMEOUT_FLOOR)
    set(timeout ${VESK_TEST_TIMEOUT_FLOOR})
  endif()
  set(${out} ${timeout} PARENT_SCOPE)
endfunction()

# A suite's time in seconds from "suite seconds ..." pairs; one second for a
# suite not named there.
function(vesk_suite_seconds out suite seconds)
  set(time 1)
  list(FIND seconds "${suite}" at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET seconds ${at} time)
  endif()
  set(${out} ${time} PARENT_SCOPE)
endfunction()

# The suites dealt into n shards as "shardK=suite,suite,..." in out: the
# longest first, each onto the shard with the least time so far.
function(vesk_deal_suites out n suites seconds)
  set(keyed "")
  foreach(suite IN LISTS suites)
    vesk_suite_seconds(time "${suite}" "${seconds}")
    # Zero-padded, so that a natural sort orders by time, then by name.
    string(LENGTH "${time}" digits)
    math(EXPR pad "6 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    list(APPEND keyed "${zeros}${time}:${suite}")
  endforeach()
  list(SORT keyed COMPARE NATURAL ORDER DESCENDING)
  math(EXPR last "${n} - 1")
  foreach(k RANGE ${last})
    set(total_${k} 0)
    set(members_${k} "")
  endforeach()
  foreach(entry IN LISTS keyed)
    string(REGEX REPLACE ":.*" "" time "${entry}")
    string(REGEX REPLACE "^[^:]*:" "" suite "${entry}")
    math(EXPR time "${time}")
    set(least 0)
    foreach(k RANGE ${last})
      if(total_${k} LESS total_${least})
        set(least ${k})
      endif()
    endforeach()
    math(EXPR total_${least} "${total_${least}} + ${time}")
    list(APPEND members_${least} "${suite}")
  endforeach()
  set(result "")
  foreach(k RANGE ${last})
    if(members_${k})
      math(EXPR number "${k} + 1")
      string(REPLACE ";" "," members "${members_${k}}")
      list(APPEND result "shard${number}=${members}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# vesk_add_test(NAME name SOURCES ... [LIBS ...] [SUITES_SHARE_PROCESS suite ...]
#               [SHARDS n [SUITE_SECONDS suite seconds ...] [APART name suite ...]]
#               [SLOW_SUITES suite seconds ...] [CASES_SHARE_PROCESS n seconds])
# One gtest executable per area; tests are listed by CTest when they run.
# Each case is a CTest test of its own, with a timeout for VESK_CASE_SECONDS,
# or for the seconds its suite is given in SLOW_SUITES (the longest one of its
# cases takes on 2 cores).
# With CASES_SHARE_PROCESS the cases that are not in a suite named otherwise
# run in n CTest tests instead, <name>.cases<k>: the runner deals them in
# turn (cmake/run_gtest.py --shard), so that a case's neighbours run in
# other processes, and runs each test's cases in one process, naming each
# case that fails, crashes or hangs; seconds: what they take together in one
# process on 2 cores. For programs whose cases take less than their process's
# start.
# Each suite named in SUITES_SHARE_PROCESS (with every instantiation of it)
# is one CTest test, all its cases in one process, so that they share what
# the process built; its cases still pass and fail by name in its output, and
# a case that crashes or hangs is named and the cases after it run in a new
# process (cmake/run_gtest.py).
# With SHARDS the suites are dealt into n CTest tests instead, each running
# its suites one after another in one process, the longest first onto the
# shard with the least time so far (SUITE_SECONDS: a suite's time; one
# second for a suite not named there). The suites after APART's name are
# dealt to none of them but run in one more, <name>, of their own: suites
# that share something else than the others do.
function(vesk_add_test)
  cmake_parse_arguments(T "" "NAME;SHARDS"
                        "SOURCES;LIBS;SUITES_SHARE_PROCESS;SUITE_SECONDS;APART;SLOW_SUITES;CASES_SHARE_PROCESS;ENV" ${ARGN})
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE ${VESK_TEST_CODE_FLAGS})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The environment goes in through env(1) as the test launcher: CTest's
  # ENVIRONMENT property does not survive test discovery as a list, and the
  # listing run needs the sanitizer options too.
  set(test_env "SDL_AUDIODRIVER=dummy" "VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${VESK_SANITIZER_TEST_ENV})
  if(T_NAME IN_LIST VESK_SANITIZER_DRIVER_TESTS)
    set(test_env "SDL_AUDIODRIVER=dummy" "VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${VESK_SANITIZER_DRIVER_TEST_ENV})
  endif()
  # A program's own settings (ENV NAME=VALUE...) come last, over those of every test.
  list(APPEND test_env ${T_ENV})
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${VESK_ENV_PROGRAM};${test_env}")
  set(shared_filter "")
  set(groups "")
  if(T_SHARDS)
    set(dealt ${T_SUITES_SHARE_PROCESS})
    if(T_APART)
      list(POP_FRONT T_APART apart_name)
      list(REMOVE_ITEM dealt ${T_APART})
    endif()
    vesk_deal_suites(groups ${T_SHARDS} "${dealt}" "${T_SUITE_SECONDS}")
    if(T_APART)
      string(REPLACE ";" "," apart "${T_APART}")
      list(APPEND groups "${apart_name}=${apart}")
    endif()
  else()
    foreach(suite IN LISTS T_SUITES_SHARE_PROCESS)
      list(APPEND groups "${suite}=${suite}")
    endforeach()
  endif()
  foreach(group IN LISTS groups)
    string(REGEX REPLACE "=.*" "" test_name "${group}")
    string(REGEX REPLACE "^[^=]*=" "" suites "${group}")
    string(REPLACE "," ";" suites "${suites}")
    set(filter "")
    set(seconds 0)
    set(longest 0)
    foreach(suite IN LISTS suites)
      string(APPEND filter ":${suite}.*:*/${suite}.*")
      vesk_suite_seconds(time "${suite}" "${T_SUITE_SECONDS}")
      math(EXPR seconds "${seconds} + ${time}")
      if(time GREATER longest)
        set(longest ${time})
      endif()
    endforeach()
    string(SUBSTRING "${filter}" 1 -1 filter)
    # Through the runner: a case that crashes or hangs is named, and the
    # cases after it still run, in a new process. The runner stops a little
    # before CTest would, so that it names what was left.
    vesk_test_timeout(timeout ${seconds})
    math(EXPR timeout "${timeout} + ${VESK_PROCESS_START_SECONDS}")
    math(EXPR runner_seconds "${timeout} - 15")
    math(EXPR case_seconds "${longest} * ${VESK_TEST_TIMEOUT_FACTOR} + 60")
    # A suite name that matches no case would pass with nothing run.
    # Its time, so that a run with no times kept yet (a fresh clone's)
    # starts the long ones first rather than ending on them.
    vesk_shared_process_test(NAME "${T_NAME}.${test_name}"
      RUNNER_ARGS --seconds ${runner_seconds} --case-seconds ${case_seconds} --start-seconds ${VESK_PROCESS_START_SECONDS}
      COMMAND ${VESK_ENV_PROGRAM} ${test_env} $<TARGET_FILE:${T_NAME}> "--gtest_filter=${filter}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      PROPERTIES FAIL_REGULAR_EXPRESSION "Running 0 tests from" COST ${seconds} TIMEOUT ${timeout})
    string(APPEND shared_filter ":${filter}")
  endforeach()
  # Every other case is a CTest test of its own; the slow suites' cases are
  # listed apart, for their own timeout.
  set(slow ${T_SLOW_SUITES})
  while(slow)
    list(POP_FRONT slow suite time)
    set(suite_filter "${suite}.*:*/${suite}.*")
    string(APPEND shared_filter ":${suite_filter}")
    vesk_test_timeout(case_timeout ${time})
    # Started before the short tests, as the shared-process ones are.
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST TEST_FILTER "${suite_filter}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" PROPERTIES TIMEOUT ${case_timeout} COST ${time})
  endwhile()
  vesk_test_timeout(case_timeout ${VESK_CASE_SECONDS})
  set(other_filter "*")
  if(shared_filter)
    string(SUBSTRING "${shared_filter}" 1 -1 shared_filter)
    set(other_filter "-${shared_filter}")
  endif()
  if(T_CASES_SHARE_PROCESS)
    list(GET T_CASES_SHARE_PROCESS 0 shards)
    list(GET T_CASES_SHARE_PROCESS 1 seconds)
    math(EXPR seconds "(${seconds} + ${shards} - 1) / ${shards}")
    # Each case has the patience a test of its own has, and the test that
    # much more time, so that the cases after one that hangs still run.
    vesk_test_timeout(timeout ${seconds})
    math(EXPR timeout "${timeout} + ${case_timeout}")
    math(EXPR runner_seconds "${timeout} - 15")
    foreach(k RANGE 1 ${shards})
      vesk_shared_process_test(NAME "${T_NAME}.cases${k}"
        RUNNER_ARGS --seconds ${runner_seconds} --case-seconds ${case_timeout} --shard ${k}/${shards}
        COMMAND ${VESK_ENV_PROGRAM} ${test_env} $<TARGET_FILE:${T_NAME}> "--gtest_filter=${other_filter}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        PROPERTIES COST ${seconds} TIMEOUT ${timeout})
    endforeach()
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST TEST_FILTER "${other_filter}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" PROPERTIES TIMEOUT ${case_timeout})
  endif()
endfunction()

# vesk_test_paths(target NAME value [NAME value ...])
# Paths of the source and build folders that a test or benchmark program
# needs, as `const char*` constants NAME declared in "vesk_test_paths.h" and
# defined in one generated source of the target's own: the program's other
# sources hold no folder, so that a build in another folder compiles only
# this one again where the compiler cache serves the rest. Values may be
# generator expressions.
function(vesk_test_paths target)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_paths")
  set(header "#pragma once\n// Generated: the folders and files ${target} reads.\n")
  set(source "#include \"vesk_test_paths.h\"\n")
  # Quoted, so that an empty value keeps its place beside its name.
  set(args "${ARGN}")
  list(LENGTH args count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "vesk_test_paths(${target}): each NAME needs a value")
  endif()
  while(args)
    list(POP_FRONT args name value)
    string(APPEND header "extern const char* const ${name};\n")
    string(APPEND source "const char* const ${name} = \"${value}\";\n")
  endwhile()
  file(GENERATE OUTPUT "${dir}/vesk_test_paths.h" CONTENT "${header}")
  file(GENERATE OUTPUT "${dir}/vesk_test_paths.cpp" CONTENT "${source}")
  target_sources(${target} PRIVATE "${dir}/vesk_test_paths.cpp")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()

# vesk_add_bench(NAME name SOURCES ... [LIBS ...])
function(vesk_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT VESK_BUILD_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  # Every benchmark runs once in the normal test run, for a moment each, so
  # that one which can no longer run (an abort, a missing set-up) is seen;
  # one with a fixed count of iterations takes one (bench/bench_runs.h).
  if(VESK_BUILD_TESTS)
    add_test(NAME ${B_NAME}_runs COMMAND ${VESK_ENV_PROGRAM} SDL_AUDIODRIVER=dummy VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR} VESK_BENCH_ONE_PASS=1 ${VESK_SANITIZER_DRIVER_TEST_ENV}
             $<TARGET_FILE:${B_NAME}> --benchmark_min_time=0.001 --benchmark_repetitions=1)
    # Started before the short tests: a few set up a whole renderer or
    # window and take half a minute.
    set_tests_properties(${B_NAME}_runs PROPERTIES LABELS "bench" TIMEOUT 120 COST 10)
  endif()
endfunction()

# Flags for translated game code: each function stays out of line, unfolded and
# 16-byte aligned, because mods overwrite a function's first 12 bytes with a jump.
set(VESK_GAME_CODE_FLAGS -ffp-contract=off -fno-fast-math -falign-functions=16)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VESK_GAME_CODE_FLAGS -fno-ipa-icf -fno-ipa-cp-clone)
endif()

# vesk_game_sections(TARGET target SYMBOL name SOURCES ...)
# Compiles translated game sources into target with the generated section table
# (<name>_sections), the declarations of every game function and weak bodies for
# functions that are called but not written yet.
set(VESK_SECTIONS_CSV "${CMAKE_CURRENT_LIST_DIR}/../game/sections.csv")
set(VESK_GEN_SECTIONS "${CMAKE_CURRENT_LIST_DIR}/../game/tools/gen_sections.py")
function(vesk_game_sections)
  cmake_parse_arguments(G "" "TARGET;SYMBOL" "SOURCES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated_${G_SYMBOL}")
  list(JOIN G_SOURCES "\n" listing)
  file(CONFIGURE OUTPUT "${out}/sources.txt" CONTENT "${listing}\n")
  set(generated "${out}/translated_functions.h" "${out}/all_translated_functions.h" "${out}/section_table.h"
                "${out}/section_table.cpp" "${out}/missing_functions.cpp")
  add_custom_command(OUTPUT ${generated}
    COMMAND ${Python3_EXECUTABLE} ${VESK_GEN_SECTIONS} --sections ${VESK_SECTIONS_CSV}
            --out-dir ${out} --symbol ${G_SYMBOL} --list ${out}/sources.txt
    DEPENDS ${G_SOURCES} ${VESK_GEN_SECTIONS} ${VESK_SECTIONS_CSV} "${out}/sources.txt"
    COMMENT "Writing the ${G_SYMBOL} section table"
    VERBATIM)
  target_sources(${G_TARGET} PRIVATE ${G_SOURCES} ${generated})
  target_include_directories(${G_TARGET} PUBLIC "${out}")
  set_source_files_properties(${G_SOURCES} ${generated} PROPERTIES COMPILE_OPTIONS "${VESK_GAME_CODE_FLAGS};-fno-strict-aliasing")
  vesk_game_declarations(TARGET ${G_TARGET} NAME ${G_SYMBOL} SOURCES ${G_SOURCES})
endfunction()

# vesk_game_declarations(TARGET target NAME name SOURCES ... [INCLUDE_DIRS ...] [DEPENDS ...])
# Gives each source its own header of the game functions it names, which
# translated_functions.h brings in: a new name in one file recompiles that file
# alone. Project headers a source includes are read too (found beside the
# source, in the game folder, its kit and INCLUDE_DIRS); DEPENDS names
# generated headers among them.
set(VESK_GEN_DECLARATIONS "${CMAKE_CURRENT_LIST_DIR}/../game/tools/gen_declarations.py")
function(vesk_game_declarations)
  cmake_parse_arguments(D "" "TARGET;NAME" "SOURCES;INCLUDE_DIRS;DEPENDS" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/declarations_${D_NAME}")
  set(listing "")
  set(headers "")
  foreach(src IN LISTS D_SOURCES)
    cmake_path(RELATIVE_PATH src BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE rel)
    if(rel MATCHES "^\\.\\.")
      cmake_path(RELATIVE_PATH src BASE_DIRECTORY "${PROJECT_BINARY_DIR}" OUTPUT_VARIABLE rel)
      set(rel "build/${rel}")
    endif()
    string(MAKE_C_IDENTIFIER "${rel}" id)
    set(h "${out}/fdecl_${id}.h")
    string(APPEND listing "${src}\t${h}\n")
    list(APPEND headers "${h}")
    set_property(SOURCE "${src}" APPEND PROPERTY COMPILE_DEFINITIONS "VESK_FUNCTION_DECLARATIONS=\"fdecl_${id}.h\"")
  endforeach()
  file(CONFIGURE OUTPUT "${out}/files.txt" CONTENT "${listing}")
  set(dirs "${PROJECT_SOURCE_DIR}/game" "${PROJECT_SOURCE_DIR}/game/kit" ${D_INCLUDE_DIRS})
  set(dir_args "")
  set(dep_headers "")
  foreach(d IN LISTS dirs)
    list(APPEND dir_args --include-dir "${d}")
  endforeach()
  foreach(d IN LISTS dirs)
    if(IS_DIRECTORY "${d}")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${d}/*.h")
      list(APPEND dep_headers ${found})
    endif()
  endforeach()
  foreach(src IN LISTS D_SOURCES)
    get_filename_component(d "${src}" DIRECTORY)
    file(GLOB found CONFIGURE_DEPENDS "${d}/*.h")
    list(APPEND dep_headers ${found})
  endforeach()
  list(REMOVE_DUPLICATES dep_headers)
  list(FILTER dep_headers EXCLUDE REGEX "^${PROJECT_BINARY_DIR}/")
  add_custom_command(OUTPUT ${headers}
    COMMAND ${Python3_EXECUTABLE} ${VESK_GEN_DECLARATIONS} --list "${out}/files.txt" ${dir_args}
    DEPENDS ${D_SOURCES} ${dep_headers} ${D_DEPENDS} ${VESK_GEN_DECLARATIONS} ${VESK_GEN_SECTIONS} "${out}/files.txt"
    COMMENT "Writing the game-function declarations of ${D_TARGET}"
    VERBATIM)
  target_sources(${D_TARGET} PRIVATE ${headers})
  target_include_directories(${D_TARGET} PRIVATE "${out}")
endfunction()
