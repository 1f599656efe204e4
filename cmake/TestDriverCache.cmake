# Every test process starts its renderer afresh, and the software Vulkan
# driver compiles the same pipelines in each: under CTest the driver keeps
# what it compiled in one folder, which every test process (the programs the
# smoke checks start too, whatever HOME they give them) reads. The folder is
# the user's cache, not the build tree, so that a fresh clone's run (CI's)
# starts from what the last run compiled. The program itself keeps no
# pipeline cache; this is the tests' set-up.
option(VESK_TEST_DRIVER_CACHE "Tests share the Vulkan driver's shader cache" ON)
include(${CMAKE_CURRENT_LIST_DIR}/user_cache_folder.cmake)
vesk_user_cache_folder(vesk_user_cache)
if(vesk_user_cache)
  set(vesk_default_root "${vesk_user_cache}/vdvesk-tests/driver-cache")
else()
  set(vesk_default_root "${PROJECT_BINARY_DIR}/test-driver-cache")
endif()
set(VESK_TEST_DRIVER_CACHE_ROOT "${vesk_default_root}" CACHE PATH
  "Where the tests keep the Vulkan driver's shader cache")
# Every test gets the folder, each in its own working folder: a relative one
# given by hand is taken from the build folder.
if(NOT IS_ABSOLUTE "${VESK_TEST_DRIVER_CACHE_ROOT}")
  get_filename_component(vesk_absolute_root "${VESK_TEST_DRIVER_CACHE_ROOT}" ABSOLUTE BASE_DIR "${PROJECT_BINARY_DIR}")
  set_property(CACHE VESK_TEST_DRIVER_CACHE_ROOT PROPERTY VALUE "${vesk_absolute_root}")
endif()

# Called last in the top-level list file: every folder CTest can be started
# in gets the environment, for the tests that are there now and those added
# later, without each test asking for it.
function(vesk_share_test_driver_cache)
  if(NOT VESK_BUILD_TESTS OR NOT VESK_TEST_DRIVER_CACHE)
    return()
  endif()
  set(script "${PROJECT_BINARY_DIR}/test_driver_cache.cmake")
  file(CONFIGURE OUTPUT "${script}" CONTENT
    "set(VESK_TEST_DRIVER_CACHE_ROOT [==[${VESK_TEST_DRIVER_CACHE_ROOT}]==])\ninclude([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/test_driver_cache_env.cmake]==])\n")
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    # First, ahead of the test listings of the folder.
    get_property(includes DIRECTORY "${dir}" PROPERTY TEST_INCLUDE_FILES)
    set_property(DIRECTORY "${dir}" PROPERTY TEST_INCLUDE_FILES "${script}" ${includes})
    get_property(below DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${below})
  endwhile()
  # The tests see the cache.
  add_test(NAME test_driver_cache
    COMMAND ${CMAKE_COMMAND} -DROOT=${VESK_TEST_DRIVER_CACHE_ROOT}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tests/test_driver_cache_test.cmake)
  # The user's cache folder by the XDG rule.
  add_test(NAME user_cache_folder
    COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tests/user_cache_folder_test.cmake)
  set_tests_properties(test_driver_cache user_cache_folder PROPERTIES TIMEOUT ${VESK_TEST_TIMEOUT_FLOOR})
endfunction()
