# refit_add_dialog_program(<name> SOURCES <file>... [RC <rc-file>]
#                          [RC_INCLUDE_DIRS <dir>...] [RC_DEPENDS <file>...]
#                          [LIBRARIES <target>...] [OUTPUT_NAME <file name>])
#   A dialog program over the platform layer: an executable whose sources are compiled with
#   -fexec-charset=GB18030 (UTF-8 string literals become ANSI bytes of the code page, as on a
#   Chinese Windows), whose resource script is compiled with refit_add_resources, linked with
#   refit_platform (which provides main()).
function(refit_add_dialog_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "RC;OUTPUT_NAME" "SOURCES;LIBRARIES;RC_INCLUDE_DIRS;RC_DEPENDS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "refit_add_dialog_program: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -finput-charset=UTF-8 -fexec-charset=GB18030)
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_RC)
    refit_add_resources(${name} ${ARG_RC} INCLUDE_DIRS ${ARG_RC_INCLUDE_DIRS} DEPENDS ${ARG_RC_DEPENDS})
  endif()
  target_link_libraries(${name} PRIVATE refit_platform ${ARG_LIBRARIES})
endfunction()
