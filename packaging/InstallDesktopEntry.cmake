# Runs at install time, so the entry names the executable under the prefix
# actually installed to (`cmake --install --prefix` included), whether or not
# that folder is on PATH.
# In: QUORVEL_DESKTOP_TEMPLATE, QUORVEL_DESKTOP_WORK_DIR, QUORVEL_INSTALL_BINDIR,
# QUORVEL_INSTALL_DATADIR.
foreach(_dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${QUORVEL_INSTALL_${_dir}}")
    set(_${_dir} "${QUORVEL_INSTALL_${_dir}}")
  else()
    set(_${_dir} "${CMAKE_INSTALL_PREFIX}/${QUORVEL_INSTALL_${_dir}}")
  endif()
endforeach()
set(_program "${_BINDIR}/quorvel")
if(_program MATCHES "[\r\n]")
  message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break: ${_program}")
endif()

# Quoting as desktop entries want it: reserved characters put the argument in
# double quotes, inside which " ` $ and \ take a backslash; then the string
# value's own escaping doubles every backslash, and % is doubled for Exec.
set(_exec "${_program}")
if(_exec MATCHES "[^A-Za-z0-9/._+,:@=-]")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
  string(REPLACE "\"" "\\\"" _exec "${_exec}")
  string(REPLACE "`" "\\`" _exec "${_exec}")
  string(REPLACE "$" "\\$" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
endif()
string(REPLACE "%" "%%" QUORVEL_DESKTOP_EXEC "${_exec}")

# A folder of its own per run: installs to two prefixes may run at once.
string(RANDOM LENGTH 16 _run)
set(_staged "${QUORVEL_DESKTOP_WORK_DIR}/${_run}/app.quorvel.Quorvel.desktop")
configure_file("${QUORVEL_DESKTOP_TEMPLATE}" "${_staged}" @ONLY)
file(INSTALL DESTINATION "${_DATADIR}/applications" TYPE FILE FILES "${_staged}")
file(REMOVE_RECURSE "${QUORVEL_DESKTOP_WORK_DIR}/${_run}")
