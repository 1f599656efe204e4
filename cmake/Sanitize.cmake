# Sanitizer builds for developers and for checks outside CI (CI keeps the
# plain build). Pick one set per build folder:
#   -DVESK_SANITIZE=address,undefined    memory errors, leaks, undefined behaviour
#   -DVESK_SANITIZE=thread               data races
# Clang is the compiler to use: GCC 12's undefined-behaviour checks miscompile
# a loop of the console-OS layer.
set(VESK_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread); empty for none")

option(VESK_FUZZ "Instrument every library for coverage-guided fuzzing (Clang only)" OFF)
if(VESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESK_FUZZ needs Clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(VESK_SANITIZER_DIR "${CMAKE_CURRENT_LIST_DIR}/sanitizers")
set(VESK_SANITIZER_TEST_ENV "")

if(VESK_SANITIZE)
  string(REPLACE "," ";" vesk_sanitizers "${VESK_SANITIZE}")
  foreach(s IN LISTS vesk_sanitizers)
    if(NOT s MATCHES "^(address|undefined|thread|leak)$")
      message(FATAL_ERROR "VESK_SANITIZE: unknown sanitizer '${s}'")
    endif()
  endforeach()
  if("thread" IN_LIST vesk_sanitizers AND ("address" IN_LIST vesk_sanitizers OR "leak" IN_LIST vesk_sanitizers))
    message(FATAL_ERROR "VESK_SANITIZE: thread cannot be combined with address or leak")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(WARNING "VESK_SANITIZE is meant for Clang; with ${CMAKE_CXX_COMPILER_ID} expect false reports")
  endif()

  add_compile_options(-fsanitize=${VESK_SANITIZE} -fno-omit-frame-pointer)
  # Tests whose subject the sanitizers' own run-time replaces skip themselves.
  add_compile_definitions(VESK_SANITIZED_BUILD=1)
  if("address" IN_LIST vesk_sanitizers)
    add_compile_definitions(VESK_ADDRESS_SANITIZED_BUILD=1)
  endif()
  # The leak check runs from an exit handler: a program that ends through
  # std::quick_exit (vesk::quick_end) runs it first itself.
  if("address" IN_LIST vesk_sanitizers OR "leak" IN_LIST vesk_sanitizers)
    add_compile_definitions(VESK_LEAK_CHECKED_BUILD=1)
  endif()
  add_link_options(-fsanitize=${VESK_SANITIZE})
  if("undefined" IN_LIST vesk_sanitizers)
    # A report fails the test that caused it.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()

  # What every test runs with: the suppression files for known reports of
  # third-party code, and stack traces with each report.
  list(APPEND VESK_SANITIZER_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:suppressions=${VESK_SANITIZER_DIR}/asan.supp"
    "LSAN_OPTIONS=suppressions=${VESK_SANITIZER_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${VESK_SANITIZER_DIR}/ubsan.supp"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${VESK_SANITIZER_DIR}/tsan.supp")
endif()
set(VESK_SANITIZER_DRIVER_TEST_ENV ${VESK_SANITIZER_TEST_ENV})
if(VESK_SANITIZER_TEST_ENV)
  # The software Vulkan driver's compiler frees with free() memory it took
  # with operator new. That check cannot be suppressed by a file, so the test
  # programs that load the driver run without it.
  list(TRANSFORM VESK_SANITIZER_DRIVER_TEST_ENV REPLACE "^ASAN_OPTIONS=" "ASAN_OPTIONS=alloc_dealloc_mismatch=0:")
  # The loader's implicit layers leak and are unloaded before the report, so
  # their leaks cannot be named in a suppression file; the tests need none of
  # them. The validation layer the tests ask for stays on.
  list(APPEND VESK_SANITIZER_DRIVER_TEST_ENV "VK_LOADER_LAYERS_DISABLE=~implicit~")
endif()
set(VESK_SANITIZER_DRIVER_TESTS rhi_tests ilvo_tests veskui_tests vdport_tests)
