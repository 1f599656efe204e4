# cmake -DROOT=<the tests' cache root> -P test_driver_cache_test.cmake
# Run by CTest, a test finds the driver's shader cache turned on in the
# tests' cache root.

set(cache "$ENV{MESA_SHADER_CACHE_DIR}")
# Each test runs in a working folder of its own: only an absolute folder is
# the same one for all.
if(NOT IS_ABSOLUTE "${cache}")
  message(FATAL_ERROR "the driver cache is a relative folder: MESA_SHADER_CACHE_DIR is '${cache}'")
endif()
if(NOT cache STREQUAL ROOT OR NOT IS_DIRECTORY "${cache}")
  message(FATAL_ERROR "the test runs without the tests' driver cache: MESA_SHADER_CACHE_DIR is '${cache}'")
endif()
if(NOT "$ENV{MESA_SHADER_CACHE_DISABLE}" STREQUAL "false")
  message(FATAL_ERROR "the driver cache is not turned on: MESA_SHADER_CACHE_DISABLE is '$ENV{MESA_SHADER_CACHE_DISABLE}'")
endif()
# Nor does it take the driver's slow, optimising compile of what it draws.
if(NOT "$ENV{GALLIVM_PERF}" MATCHES "(^|,)nopt(,|$)")
  message(FATAL_ERROR "the driver compiles for speed of running: GALLIVM_PERF is '$ENV{GALLIVM_PERF}'")
endif()
