# ttfrefit.exe and name.exe: the programs' own sources over the class layer, compiled against
# MinGW-w64's Win32 headers (platform/win32/include/ stands where the stand-in's Win32 headers
# stand on Linux) with the layer's Windows files chosen here; the resources are compiled by
# windres. Nothing of the stand-in is built: not the user-interface core, the presentations,
# the stand-in system nor our resource compiler.

# The class layer on Windows: the shared sources of afx/, commctrl/, commdlg/ and system/, and
# the files of each folder's win32/.
set(refit_platform ${PROJECT_SOURCE_DIR}/platform)
add_library(refit_afx_win32 STATIC
  ${refit_platform}/afx/dialog.cpp
  ${refit_platform}/afx/gdi.cpp
  ${refit_platform}/afx/win_app.cpp
  ${refit_platform}/afx/wnd.cpp
  ${refit_platform}/afx/win32/win32_host.cpp
  ${refit_platform}/commctrl/controls_ex.cpp
  ${refit_platform}/commdlg/file_dialog.cpp
  ${refit_platform}/commdlg/file_path.cpp
  ${refit_platform}/commdlg/win32/file_dialog_modal_win32.cpp
  ${refit_platform}/system/file_find.cpp
  ${refit_platform}/system/win32/mbcs_win32.cpp)
target_include_directories(refit_afx_win32
  PUBLIC ${refit_platform}/win32/include
         ${refit_platform}/include/afx
         ${refit_platform}/include/system
         ${refit_platform}/include/commctrl
         ${refit_platform}/include/commdlg
  PRIVATE ${refit_platform}/afx ${refit_platform}/commdlg)
target_compile_options(refit_afx_win32 PRIVATE -finput-charset=UTF-8 -fexec-charset=GB18030)
target_link_libraries(refit_afx_win32 PUBLIC comctl32 comdlg32 shell32 gdi32 user32)

# main() of a dialog program, apart so that the layer can be linked without it.
add_library(refit_afx_win32_main OBJECT ${refit_platform}/afx/win32/program_entry_win32.cpp)
target_link_libraries(refit_afx_win32_main PUBLIC refit_afx_win32)

# The programs' icons come from the pictures in res/ by the Linux build's icon maker, a tool of
# the machine that builds, like the Linux fontrefit the tests compare with.
set(TTFREFIT_LINUX_REFIT_ICO ${PROJECT_SOURCE_DIR}/build/platform/rc/refit_ico
    CACHE FILEPATH "The Linux build's icon maker")

# refit_add_windows_program(<name> SOURCE_DIR <dir> SOURCES <file>... RC <file>
#                           ICON <picture> <ico> [RC_INCLUDE_DIRS <dir>...])
function(refit_add_windows_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SOURCE_DIR;RC" "SOURCES;ICON;RC_INCLUDE_DIRS")
  list(GET ARG_ICON 0 picture)
  list(GET ARG_ICON 1 ico_name)
  set(ico ${CMAKE_CURRENT_BINARY_DIR}/${name}/res/${ico_name})
  add_custom_command(OUTPUT ${ico}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}/res
    COMMAND ${TTFREFIT_LINUX_REFIT_ICO} ${ARG_SOURCE_DIR}/${picture} ${ico}
    DEPENDS ${ARG_SOURCE_DIR}/${picture}
    COMMENT "Making icon ${ico_name}" VERBATIM)
  # windres reads the script as UTF-8 (its #pragma code_page(65001)) and writes the dialogs'
  # texts as Unicode; the icon is found beside the copy of the script in the build folder.
  set(rc_copy ${CMAKE_CURRENT_BINARY_DIR}/${name}/${ARG_RC})
  configure_file(${ARG_SOURCE_DIR}/${ARG_RC} ${rc_copy} COPYONLY)
  list(TRANSFORM ARG_SOURCES PREPEND ${ARG_SOURCE_DIR}/)
  add_executable(${name} WIN32 ${ARG_SOURCES} ${rc_copy} ${ico})
  set_source_files_properties(${rc_copy} PROPERTIES OBJECT_DEPENDS ${ico})
  set(rc_flags -c65001 -I${CMAKE_CURRENT_BINARY_DIR}/${name} -I${ARG_SOURCE_DIR})
  foreach(dir IN LISTS ARG_RC_INCLUDE_DIRS)
    list(APPEND rc_flags -I${dir})
  endforeach()
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${rc_flags}>
    $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8 -fexec-charset=GB18030>)
  target_include_directories(${name} PRIVATE ${ARG_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE refit_afx_win32_main refit_afx_win32 refit_engine
                                        refit_failure_texts)
endfunction()

set(refit_rc_version_text ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
if(NOT PROJECT_VERSION_PATCH EQUAL 0)
  string(APPEND refit_rc_version_text .${PROJECT_VERSION_PATCH})
endif()
configure_file(${PROJECT_SOURCE_DIR}/ttfrefit/res/version_resource.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/ttfrefit/version_resource.h @ONLY)

refit_add_windows_program(ttfrefit
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/ttfrefit
  SOURCES about_dlg.cpp refit_app.cpp refit_dlg.cpp drive_combo.cpp folder_dlg.cpp
          folder_tree.cpp path_label.cpp sort_string_array.cpp
  RC ttfrefit.rc
  ICON res/ttfrefit_icon.txt ttfrefit.ico
  RC_INCLUDE_DIRS ${CMAKE_CURRENT_BINARY_DIR}/ttfrefit)

refit_add_windows_program(name
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/name
  SOURCES about_dlg.cpp pick_app.cpp pick_dlg.cpp
  RC name.rc
  ICON res/name_icon.txt name.ico
  RC_INCLUDE_DIRS ${CMAKE_CURRENT_BINARY_DIR}/name/res)
