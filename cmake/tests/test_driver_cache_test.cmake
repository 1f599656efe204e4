# cmake -DROOT=<the build's cache root> -DSCRIPT=<test_driver_cache_env.cmake>
#       -DSCRATCH=<empty folder> -P test_driver_cache_test.cmake
# Run by CTest, a test finds the driver's shader cache in a folder of the
# build's cache root; a driver of its own (a manifest and a library in the
# scratch folder) gets a folder of its own, kept while the driver is the same
# and replaced, the old one removed, once its library changes.

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

# Whether path is a folder named by a key in root.
function(keyed_under root path out)
  set(${out} FALSE PARENT_SCOPE)
  string(FIND "${path}" "${root}/" at)
  if(at EQUAL 0)
    string(LENGTH "${root}/" length)
    string(SUBSTRING "${path}" ${length} -1 key)
    if(key MATCHES "^[0-9a-f]+$" AND IS_DIRECTORY "${path}")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(cache "$ENV{MESA_SHADER_CACHE_DIR}")
keyed_under("${ROOT}" "${cache}" ok)
if(NOT ok)
  fail("the test runs without the build's driver cache: MESA_SHADER_CACHE_DIR is '${cache}'")
endif()
if(NOT "$ENV{MESA_SHADER_CACHE_DISABLE}" STREQUAL "false")
  fail("the driver cache is not turned on: MESA_SHADER_CACHE_DISABLE is '$ENV{MESA_SHADER_CACHE_DISABLE}'")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
file(WRITE "${SCRATCH}/icd/test_icd.json" [=[{"file_format_version": "1.0.0", "ICD": {"library_path": "./libvulkan_test.so"}}]=])
file(WRITE "${SCRATCH}/icd/libvulkan_test.so" "first build")
set(ENV{VK_DRIVER_FILES} "${SCRATCH}/icd/test_icd.json")
set(VESK_TEST_DRIVER_CACHE_ROOT "${SCRATCH}/root")
function(cache_folder out)
  set(ENV{MESA_SHADER_CACHE_DIR} "")
  include("${SCRIPT}")
  set(${out} "$ENV{MESA_SHADER_CACHE_DIR}" PARENT_SCOPE)
endfunction()

cache_folder(first)
keyed_under("${SCRATCH}/root" "${first}" ok)
if(NOT ok)
  fail("no cache folder of the driver under the root: '${first}'")
endif()
file(WRITE "${first}/entry" "compiled")
cache_folder(again)
if(NOT again STREQUAL first OR NOT EXISTS "${first}/entry")
  fail("the same driver got another folder or lost its entries: '${again}'")
endif()

file(WRITE "${SCRATCH}/icd/libvulkan_test.so" "a second, newer build")
cache_folder(second)
keyed_under("${SCRATCH}/root" "${second}" ok)
if(second STREQUAL first OR NOT ok)
  fail("a changed driver library kept the folder of the old one: '${second}'")
endif()
if(EXISTS "${first}")
  fail("the old driver's folder was left: '${first}'")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
