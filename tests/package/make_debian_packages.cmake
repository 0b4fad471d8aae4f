# SPDX-License-Identifier: MIT
# Makes the Debian packages as the README tells a packager to: configures SOURCE_DIR into
# BUILD_DIR with the prefix /usr, in Release, without tests, benchmarks or examples; builds
# it; and runs cpack, which leaves the packages in BUILD_DIR/packages. The generator and
# the compilers (with their launchers) are those of the calling build.
set(launchers)
foreach(language IN ITEMS C CXX)
  if(${language}_COMPILER_LAUNCHER)
    list(APPEND launchers -DCMAKE_${language}_COMPILER_LAUNCHER=${${language}_COMPILER_LAUNCHER})
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
          -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_C_COMPILER=${C_COMPILER}
          -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${launchers} -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_INSTALL_PREFIX=/usr -DBRAVIK_TESTS=OFF -DBRAVIK_BENCHMARKS=OFF
          -DBRAVIK_EXAMPLES=OFF
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} -j 2
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${BUILD_DIR}/packages)
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB WORKING_DIRECTORY ${BUILD_DIR}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
