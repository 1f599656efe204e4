# cmake -P user_cache_folder_test.cmake
# The user's cache folder for each setting of XDG_CACHE_HOME and HOME.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../user_cache_folder.cmake)

# Each case: XDG_CACHE_HOME|HOME|the folder wanted ("-" for an unset
# variable; an empty folder wanted for none).
set(cases
  "/x/cache|/home/u|/x/cache"
  "relcache|/home/u|/home/u/.cache"
  "./cache|/home/u|/home/u/.cache"
  "|/home/u|/home/u/.cache"
  "-|/home/u|/home/u/.cache"
  "relcache|relhome|"
  "-|-|"
  "/x/cache|-|/x/cache")
function(set_or_unset name value)
  if(value STREQUAL "-")
    unset(ENV{${name}})
  else()
    set(ENV{${name}} "${value}")
  endif()
endfunction()

set(failed 0)
foreach(case IN LISTS cases)
  if(NOT case MATCHES "^([^|]*)\\|([^|]*)\\|([^|]*)$")
    message(FATAL_ERROR "a case of three fields: '${case}'")
  endif()
  set(xdg "${CMAKE_MATCH_1}")
  set(home "${CMAKE_MATCH_2}")
  set(wanted "${CMAKE_MATCH_3}")
  set_or_unset(XDG_CACHE_HOME "${xdg}")
  set_or_unset(HOME "${home}")
  vesk_user_cache_folder(got)
  if(NOT got STREQUAL wanted)
    message(SEND_ERROR "XDG_CACHE_HOME '${xdg}', HOME '${home}': got '${got}', wanted '${wanted}'")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the user's cache folder breaks the XDG rule")
endif()
