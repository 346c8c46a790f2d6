# The Windows package, made with the programs: build-windows/package/ holds
# ttfrefit-<version>-win32.zip (the three programs, README.txt and LICENSE.txt) and
# ttfrefit-<version>-setup.exe, the installer (packaging/windows/ttfrefit.nsi, NSIS's makensis).
find_program(REFIT_MAKENSIS makensis REQUIRED)
set(refit_package ${CMAKE_BINARY_DIR}/package)
set(refit_stage ${refit_package}/ttfrefit-${PROJECT_VERSION}-win32)
set(refit_zip ${refit_package}/ttfrefit-${PROJECT_VERSION}-win32.zip)
set(refit_setup ${refit_package}/ttfrefit-${PROJECT_VERSION}-setup.exe)
add_custom_command(
  OUTPUT ${refit_zip} ${refit_setup}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${refit_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${refit_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ttfrefit> $<TARGET_FILE:name>
          $<TARGET_FILE:fontrefit> ${refit_stage}
  # Text files for Windows' own editors: CR LF line ends.
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md -DOUT=${refit_stage}/README.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${refit_stage}/LICENSE.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${refit_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${refit_package} ${CMAKE_COMMAND} -E tar cf ${refit_zip}
          --format=zip ttfrefit-${PROJECT_VERSION}-win32
  COMMAND ${REFIT_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSOURCE=${refit_stage}
          -DOUTFILE=${refit_setup} ${PROJECT_SOURCE_DIR}/packaging/windows/ttfrefit.nsi
  DEPENDS ttfrefit name fontrefit ${PROJECT_SOURCE_DIR}/packaging/windows/ttfrefit.nsi
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  COMMENT "Making the Windows package in ${refit_package}"
  VERBATIM)
add_custom_target(windows_package ALL DEPENDS ${refit_zip} ${refit_setup})
