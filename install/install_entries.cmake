# Install-time part of the install rules: writes the desktop entry and the Dolphin service menus
# for the prefix being installed to, and installs them.

# A path as one argument of a desktop entry's Exec value: quoted, with the characters the quoting
# rules reserve escaped, then the value's own backslash escape.
function(norvane_exec_argument path out)
  string(REPLACE "\\" "\\\\" quoted "${path}")
  foreach(ch "\"" "`" "$")
    string(REPLACE "${ch}" "\\${ch}" quoted "${quoted}")
  endforeach()
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

norvane_exec_argument("${CMAKE_INSTALL_PREFIX}/bin/norvane" NORVANE_EXEC)
set(NORVANE_TRYEXEC "${CMAKE_INSTALL_PREFIX}/bin/norvane")
norvane_exec_argument("${CMAKE_INSTALL_PREFIX}/${NORVANE_PROGRAM_DIR}/norvane-menu" NORVANE_MENU_EXEC)
set(NORVANE_ARCHIVE_MIME_TYPES "${NORVANE_MIME_TYPES}")

configure_file(${NORVANE_INSTALL_SOURCE}/norvane.desktop.in ${NORVANE_INSTALL_WORK}/norvane.desktop @ONLY)
file(INSTALL ${NORVANE_INSTALL_WORK}/norvane.desktop DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")

# Dolphin runs service menus from a user's folder only when they are executable.
foreach(menu norvane-extract norvane-add)
  configure_file(${NORVANE_ARCMENU_SOURCE}/${menu}.desktop.in ${NORVANE_INSTALL_WORK}/${menu}.desktop @ONLY)
  file(INSTALL ${NORVANE_INSTALL_WORK}/${menu}.desktop DESTINATION "${CMAKE_INSTALL_PREFIX}/share/kio/servicemenus"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
