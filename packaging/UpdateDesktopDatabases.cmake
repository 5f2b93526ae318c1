# Runs at install time, after the desktop entry and the MIME type are in place:
# brings the prefix's MIME database (so the desktop knows ".webloc" files) and
# desktop database (so it finds the handler of "quorvel:" links and of the link
# files) up to date, with the desktop's own tools where they are installed. A
# staged install (DESTDIR) leaves that to the package's own scripts.
# In: QUORVEL_INSTALL_DATADIR.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
if(IS_ABSOLUTE "${QUORVEL_INSTALL_DATADIR}")
  set(_datadir "${QUORVEL_INSTALL_DATADIR}")
else()
  set(_datadir "${CMAKE_INSTALL_PREFIX}/${QUORVEL_INSTALL_DATADIR}")
endif()


# Install scripts share one scope: a name of this file's own, found afresh.
foreach(_quorvel_step "update-mime-database;mime" "update-desktop-database;applications")
  list(GET _quorvel_step 0 _quorvel_tool)
  list(GET _quorvel_step 1 _quorvel_folder)
  unset(_quorvel_tool_path)
  unset(_quorvel_tool_path CACHE)
  find_program(_quorvel_tool_path ${_quorvel_tool})
  set(_quorvel_target "${_datadir}/${_quorvel_folder}")
  if(NOT _quorvel_tool_path)
    message(STATUS "Not updating ${_quorvel_target}: ${_quorvel_tool} is not installed")
  else()
    message(STATUS "Updating ${_quorvel_target}")
    execute_process(COMMAND "${_quorvel_tool_path}" "${_quorvel_target}" RESULT_VARIABLE _quorvel_result)
    if(NOT _quorvel_result EQUAL 0)
      message(WARNING "${_quorvel_tool} ${_quorvel_target} failed: ${_quorvel_result}")
    endif()
  endif()
endforeach()
