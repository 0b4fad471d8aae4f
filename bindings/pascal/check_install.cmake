# SPDX-License-Identifier: MIT
# Checks what the development component installs of the Pascal binding: the unit's sources,
# its README and its example, unchanged and nothing else, and that the installed example
# compiles against the installed unit.
#
#   cmake -DBUILD=<build folder> -DSCRATCH=<folder> -DFOLDER=<unit folder in the tree>
#         -DSOURCE=<bindings/pascal> [-DFPC=<fpc>] -P check_install.cmake
#
# FPC compiles the example against the installed unit (the Windows build's tree is only
# listed: its program would be a Windows one).
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH}
                        --component development
                OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed (is everything built?):\n${errors}")
endif()

set(expected Bravik.pas bravik_native.inc bravik_native_load.inc README.md
    example/host_example.pas example/demo_keys.pas)
file(GLOB_RECURSE installed RELATIVE ${SCRATCH}/${FOLDER} ${SCRATCH}/${FOLDER}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "${FOLDER} holds \"${installed}\", not \"${expected}\"")
endif()
foreach(name IN LISTS expected)
  file(SHA256 ${SOURCE}/${name} source_hash)
  file(SHA256 ${SCRATCH}/${FOLDER}/${name} installed_hash)
  if(NOT source_hash STREQUAL installed_hash)
    message(FATAL_ERROR "the installed ${name} differs from ${SOURCE}/${name}")
  endif()
endforeach()

if(FPC)
  file(MAKE_DIRECTORY ${SCRATCH}/units)
  execute_process(COMMAND ${FPC} -l- -v0ewn -Sew -Fu${SCRATCH}/${FOLDER} -Fi${SCRATCH}/${FOLDER}
                          -Fu${SCRATCH}/${FOLDER}/example -FU${SCRATCH}/units
                          -o${SCRATCH}/host_example ${SCRATCH}/${FOLDER}/example/host_example.pas
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS ${SCRATCH}/units/Bravik.ppu)
    message(FATAL_ERROR "the example does not compile against the installed unit")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
