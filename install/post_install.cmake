# Last step of the install: keeps the list of installed files for the uninstall, registers the
# file-manager menu and refreshes the desktop's MIME and application databases. A staged install
# (DESTDIR set, as for a package) registers nothing: the package does that where it is installed.
set(norvane_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(norvane_manifest "${norvane_root}/${NORVANE_PROGRAM_DIR}/install_manifest.txt")
set(norvane_files ${CMAKE_INSTALL_MANIFEST_FILES} "${norvane_manifest}")
list(REMOVE_DUPLICATES norvane_files)
list(JOIN norvane_files "\n" norvane_text)
file(WRITE "${norvane_manifest}" "${norvane_text}\n")

if("$ENV{DESTDIR}" STREQUAL "")
  set(menu_args register)
  if(NOT "$ENV{NORVANE_MENU_ROOT}" STREQUAL "")
    list(APPEND menu_args --root "$ENV{NORVANE_MENU_ROOT}")
  endif()
  execute_process(COMMAND "${norvane_root}/${NORVANE_PROGRAM_DIR}/norvane-menu" ${menu_args}
                  RESULT_VARIABLE menu_result OUTPUT_QUIET ERROR_VARIABLE menu_error)
  if(NOT menu_result EQUAL 0)
    message(WARNING "The file-manager menu is not registered: ${menu_error}"
                    "The file managers load modules only from system folders; run "
                    "'sudo ${norvane_root}/${NORVANE_PROGRAM_DIR}/norvane-menu register' to add it.")
  endif()
  find_program(NORVANE_UPDATE_MIME update-mime-database)
  if(NORVANE_UPDATE_MIME)
    execute_process(COMMAND ${NORVANE_UPDATE_MIME} "${norvane_root}/share/mime" OUTPUT_QUIET ERROR_QUIET)
  endif()
  find_program(NORVANE_UPDATE_DESKTOP update-desktop-database)
  if(NORVANE_UPDATE_DESKTOP)
    execute_process(COMMAND ${NORVANE_UPDATE_DESKTOP} -q "${norvane_root}/share/applications" OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
