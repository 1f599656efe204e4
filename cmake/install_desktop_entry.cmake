# Installs the desktop entry with Exec naming the installed program by its full
# path, so that a desktop starts it whether or not the install's bin folder is
# on its PATH. Run at install time: the prefix is the one `cmake --install
# --prefix` was given. Expects VD_DESKTOP_SOURCE, VD_DESKTOP_STAGED,
# VD_INSTALL_BINDIR and VD_INSTALL_DATADIR.
if(IS_ABSOLUTE "${VD_INSTALL_BINDIR}")
  set(vd_program "${VD_INSTALL_BINDIR}/vdvesk")
else()
  set(vd_program "${CMAKE_INSTALL_PREFIX}/${VD_INSTALL_BINDIR}/vdvesk")
endif()
if(IS_ABSOLUTE "${VD_INSTALL_DATADIR}")
  set(vd_applications "${VD_INSTALL_DATADIR}/applications")
else()
  set(vd_applications "${CMAKE_INSTALL_PREFIX}/${VD_INSTALL_DATADIR}/applications")
endif()
# A path with spaces or the entry format's reserved characters is quoted, with
# the characters that stay special inside quotes escaped.
if(vd_program MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" vd_program "${vd_program}")
  string(REPLACE "\"" "\\\\\"" vd_program "${vd_program}")
  string(REPLACE "`" "\\\\`" vd_program "${vd_program}")
  string(REPLACE "$" "\\\\$" vd_program "${vd_program}")
  set(vd_program "\"${vd_program}\"")
endif()
file(STRINGS "${VD_DESKTOP_SOURCE}" vd_lines)
set(vd_entry "")
foreach(vd_line IN LISTS vd_lines)
  if(vd_line MATCHES "^Exec=")
    set(vd_line "Exec=${vd_program}")
  endif()
  string(APPEND vd_entry "${vd_line}\n")
endforeach()
file(WRITE "${VD_DESKTOP_STAGED}" "${vd_entry}")
file(INSTALL DESTINATION "${vd_applications}" TYPE FILE FILES "${VD_DESKTOP_STAGED}")
