# Build-time resources for the dialog programs.
#
# refit_add_resources(<target> <rc-file>
#                     [MODULE <name>] [INCLUDE_DIRS <dir>...] [DEFINES <NAME[=VALUE]>...]
#                     [DEPENDS <file>...])
#   Compiles <rc-file> (relative to the current source folder) with refit_rc at build time and
#   adds the generated source, which registers the script's resources, to <target>; links
#   <target> with refit_platform_resources. INCLUDE_DIRS are searched for #include'd files and
#   icon files after the script's own folder. DEPENDS names files produced by other rules of the
#   build (e.g. icons from refit_add_icon) that the script uses. The script, resource.h and the
#   icons it names are dependencies: the includes and icons of the script itself are found when
#   CMake runs, and refit_rc reports every file it read in a depfile.
#
# refit_add_icon(<output.ico> <picture.txt>)
#   Makes <output.ico> (relative to the current binary folder) from a text picture with
#   refit_ico at build time; name the output in DEPENDS of refit_add_resources.

function(refit_add_resources target rc_file)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "MODULE" "INCLUDE_DIRS;DEFINES;DEPENDS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "refit_add_resources: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(rc_abs "${rc_file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(rc_dir "${rc_abs}" DIRECTORY)
  get_filename_component(rc_name "${rc_abs}" NAME_WE)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/refit_rc/${target}")
  set(out "${out_dir}/${rc_name}_rc.cpp")
  set(depfile "${out_dir}/${rc_name}_rc.d")

  set(args)
  set(search_dirs "${rc_dir}")
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir_abs "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args -I "${dir_abs}")
    list(APPEND search_dirs "${dir_abs}")
  endforeach()
  foreach(def IN LISTS ARG_DEFINES)
    list(APPEND args -D "${def}")
  endforeach()
  if(ARG_MODULE)
    list(APPEND args --module "${ARG_MODULE}")
  endif()

  # The script's own #include "..." files and ICON files, found now so that the first build
  # and generators without depfile support already depend on them.
  set(scanned)
  if(EXISTS "${rc_abs}")
    file(STRINGS "${rc_abs}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"|[ \t]ICON[ \t].*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "\"([^\"]+)\"[ \t]*(//.*)?$")
        string(REPLACE "\\\\" "/" name "${CMAKE_MATCH_1}")
        foreach(dir IN LISTS search_dirs)
          if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
            list(APPEND scanned "${dir}/${name}")
            break()
          endif()
        endforeach()
      endif()
    endforeach()
  endif()

  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND refit_rc ${args} --depfile "${depfile}" -o "${out}" "${rc_abs}"
    DEPENDS refit_rc "${rc_abs}" ${scanned} ${ARG_DEPENDS}
    DEPFILE "${depfile}"
    COMMENT "Compiling resource script ${rc_name}.rc"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE refit_platform_resources)
endfunction()

function(refit_add_icon output picture)
  get_filename_component(out_abs "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(picture_abs "${picture}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out_dir "${out_abs}" DIRECTORY)
  add_custom_command(
    OUTPUT "${out_abs}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND refit_ico "${picture_abs}" "${out_abs}"
    DEPENDS refit_ico "${picture_abs}"
    COMMENT "Making icon ${output}"
    VERBATIM)
endfunction()
