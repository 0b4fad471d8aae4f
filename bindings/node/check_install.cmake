# SPDX-License-Identifier: MIT
# Checks what the development component installs of the Node.js binding: the package's
# sources, manifest, lock, types, README and example, unchanged and nothing else (no
# node_modules), and that the installed package loads and reports the library's version.
#
#   cmake -DBUILD=<build folder> -DSCRATCH=<folder> -DFOLDER=<package folder in the tree>
#         -DSOURCE=<bindings/node> [-DNODE=<node> -DMODULES=<node_modules> -DLIBRARY=<.so>]
#         -P check_install.cmake
#
# NODE loads the installed package (the Windows build's tree is only listed).
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH}
                        --component development
                OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed (is everything built?):\n${errors}")
endif()

file(GLOB sources RELATIVE ${SOURCE} ${SOURCE}/lib/*.js)
set(expected package.json package-lock.json index.js index.d.ts testing.d.ts README.md
    example/host_example.js ${sources})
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

if(NODE)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${MODULES} BRAVIK_LIBRARY=${LIBRARY}
            ${NODE} -e "process.stdout.write(require(process.argv[1]).libraryVersion())"
            ${SCRATCH}/${FOLDER}
    OUTPUT_VARIABLE version RESULT_VARIABLE result ERROR_VARIABLE errors)
  file(READ ${SOURCE}/package.json manifest)
  string(JSON expected_version GET "${manifest}" version)
  if(NOT result EQUAL 0 OR NOT version STREQUAL expected_version)
    message(FATAL_ERROR "the installed package does not load (${version}):\n${errors}")
  endif()
  execute_process(COMMAND ${NODE} --check ${SCRATCH}/${FOLDER}/example/host_example.js
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the installed example does not parse")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
