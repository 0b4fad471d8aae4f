# SPDX-License-Identifier: MIT
# Checks what the development component installs of the Java binding: the sources, pom.xml,
# the README and the example as they are in the tree, bravik.jar as the build made it, nothing
# else; and that the installed sources build the classes alone, with what pom.xml names
# (Debian's JNA and JUnit's API).
#
#   cmake -DBUILD=<build folder> -DSOURCE=<bindings/java> -DSCRATCH=<folder> -DJAR=<bravik.jar>
#         -DJAVAC=<javac> -DCLASS_PATH=<jna.jar:junit-jupiter-api.jar:...>
#         -P check_install.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH} --component development
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the development component does not install")
endif()

set(installed ${SCRATCH}/share/bravik/bindings/java)
file(GLOB_RECURSE found RELATIVE ${installed} ${installed}/*)
list(SORT found)
file(GLOB_RECURSE from_source RELATIVE ${SOURCE} ${SOURCE}/src/*)
list(APPEND from_source pom.xml README.md example/HostExample.java)
set(expected ${from_source} bravik.jar)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed: ${found}\nexpected: ${expected}")
endif()
foreach(name IN LISTS from_source)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE}/${name} ${installed}/${name}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${name} differs from the source")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${JAR} ${installed}/bravik.jar
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "bravik.jar differs from ${JAR}")
endif()

file(GLOB_RECURSE sources ${installed}/src/*.java)
execute_process(COMMAND ${JAVAC} --release 11 -encoding UTF-8 -Xlint:all -Werror -cp ${CLASS_PATH}
                        -d ${SCRATCH}/classes ${sources}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${SCRATCH})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed sources do not build:\n${output}")
endif()
