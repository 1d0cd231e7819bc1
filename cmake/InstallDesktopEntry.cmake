# Runs at install time (cmake/Install.cmake sets the HALCYRA_* variables): writes the desktop entry with
# the installed program's full path in Exec and installs it. A path holding a character that the Desktop
# Entry rules reserve is quoted as they prescribe, then escaped as a string value.

set(bindir "${HALCYRA_INSTALL_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(program "${bindir}/halcyra")
# A percent sign would start a field code.
string(REPLACE "%" "%%" program "${program}")

if(program MATCHES "^[A-Za-z0-9/._+,=@%-]+$")
  set(HALCYRA_DESKTOP_EXEC "${program}")
else()
  # Inside the quotes: \ " ` $ take a backslash.
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${program}")
  # As a string value every backslash is doubled.
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(HALCYRA_DESKTOP_EXEC "\"${quoted}\"")
endif()

configure_file("${HALCYRA_DESKTOP_TEMPLATE}" "${HALCYRA_DESKTOP_STAGING}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${HALCYRA_INSTALL_DATADIR}/applications" TYPE FILE
     FILES "${HALCYRA_DESKTOP_STAGING}")
