# SPDX-License-Identifier: MIT
# Run by CPack once it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS), for what it
# cannot write itself: libbravik1 and libbravik-dev may be installed for several
# architectures side by side (Multi-Arch: same), and libbravik1's ldconfig trigger refreshes
# the loader's cache, so the postinst and postrm that CPack writes to call ldconfig go.
find_program(dpkgDeb dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  if(NOT name MATCHES "^(libbravik1|libbravik-dev)_.*\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/finish/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  execute_process(COMMAND ${dpkgDeb} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Multi-Arch: same\n" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND ${dpkgDeb} --root-owner-group --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
