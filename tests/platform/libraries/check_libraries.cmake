# Builds each platform library on its own in a link-check configuration (see CMakeLists.txt).
# First the probe: a library that calls into refit_platform_ui without declaring it must fail
# to link, or the check itself is not in force.
foreach(var SOURCE_DIR BINARY_DIR GENERATOR TARGETS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_libraries.cmake: ${var} is not set")
  endif()
endforeach()
set(jobs 4)
if(DEFINED ENV{JOBS})
  set(jobs $ENV{JOBS})
endif()

if(NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_C_COMPILER=${C_COMPILER}
            -DCMAKE_BUILD_TYPE=None -DTTFREFIT_LINK_CHECK=ON
            -DTTFREFIT_BUILD_TESTS=OFF -DTTFREFIT_BUILD_BENCH=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    file(REMOVE "${BINARY_DIR}/CMakeCache.txt")
    message(FATAL_ERROR "configuring the link check failed:\n${output}")
  endif()
endif()

function(build target result_var output_var)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target ${target} -j ${jobs}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${status} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

build(refit_link_check_probe status output)
if(status EQUAL 0 OR NOT output MATCHES "undefined reference")
  message(FATAL_ERROR "the probe that uses an undeclared library linked; -z defs is not in "
                      "force:\n${output}")
endif()

set(failed)
foreach(target IN LISTS TARGETS)
  build(${target} status output)
  if(status EQUAL 0)
    message(STATUS "${target}: built on its own")
  else()
    list(APPEND failed ${target})
    message(STATUS "${target}: FAILED\n${output}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "libraries that use what they do not declare: ${failed}")
endif()
