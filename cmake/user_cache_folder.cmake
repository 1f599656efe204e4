# The user's cache folder as the XDG rule gives it: XDG_CACHE_HOME when it is an
# absolute path (a relative or empty one is ignored), else $HOME/.cache; empty
# when neither names an absolute folder. A relative folder would resolve
# against the working folder of whatever reads it.
function(vesk_user_cache_folder out)
  set(folder "")
  if(IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
    set(folder "$ENV{XDG_CACHE_HOME}")
  elseif(IS_ABSOLUTE "$ENV{HOME}")
    set(folder "$ENV{HOME}/.cache")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()
