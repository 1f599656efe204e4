# Read by CTest before it runs the tests of a folder (VESK_TEST_DRIVER_CACHE_ROOT
# set by the build's test_driver_cache.cmake): the software Vulkan driver
# keeps its shader cache there for every test process. The driver keys each
# entry by its own build and by the shader and pipeline state, so a cache
# another driver or an older build of the program left is never used for
# this one; an empty folder (a first run, or one removed by hand) fills again.
# Its compiler also runs with no optimising passes: most of a renderer test's
# time went on optimising programs that then draw a few small images once.
file(MAKE_DIRECTORY "${VESK_TEST_DRIVER_CACHE_ROOT}")
set(ENV{MESA_SHADER_CACHE_DIR} "${VESK_TEST_DRIVER_CACHE_ROOT}")
set(ENV{MESA_SHADER_CACHE_DISABLE} "false")
if(NOT "$ENV{GALLIVM_PERF}" MATCHES "(^|,)nopt(,|$)")
  if("$ENV{GALLIVM_PERF}" STREQUAL "")
    set(ENV{GALLIVM_PERF} "nopt")
  else()
    set(ENV{GALLIVM_PERF} "$ENV{GALLIVM_PERF},nopt")
  endif()
endif()
