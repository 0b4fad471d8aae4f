# SPDX-License-Identifier: MIT
# Installers made by CPack from the install rules: on Linux three Debian packages
# (cpack -G DEB), in the 32-bit Windows cross build the SDK zip (cpack -G ZIP).

set(BRAVIK_PACKAGE_MAINTAINER "The BRAVIK developers <maintainers@bravik.example>"
    CACHE STRING "Maintainer named in the Debian packages")

set(CPACK_PACKAGE_NAME bravik)
set(CPACK_PACKAGE_VENDOR "The BRAVIK developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The zip: bin/ (BRAVIK.DLL, Dravinoscope.exe), include/, lib/ (both import libraries and
  # the .def), and at the top the settings sample and the notes, with Windows line ends.
  set(notes ${PROJECT_BINARY_DIR}/packaging)
  bravik_configure_template(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
                            ${notes}/README-windows.txt CRLF)
  bravik_configure_template(${PROJECT_SOURCE_DIR}/packaging/bravik.ini ${notes}/bravik.ini CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${notes}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${notes}/CHANGELOG.md @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${notes}/README-windows.txt ${notes}/bravik.ini ${notes}/LICENSE.txt
                ${notes}/CHANGELOG.md
          DESTINATION . COMPONENT docs)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME bravik-${PROJECT_VERSION}-win32)
  include(CPack)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Each package's description starts with its own synopsis line; CPack would put a common
# summary above it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRAVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE bravik)
# Dependencies on the C and C++ run-time libraries and OpenSSL come from dpkg-shlibdeps. The
# library package gets a shlibs file, so that programs built against 1.0.0 ask for at least
# that version, and the trigger that refreshes the loader's cache.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libbravik1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"host library for payment PIN pads speaking ABECS
BRAVIK drives a payment PIN pad that speaks the ABECS shared-pinpad protocol
over a serial port or a TCP connection: the PP_ functions open a session, show
messages, read keys, PINs and cards, load tables and pass any ABECS command.
A secure open agrees on an AES-128 session key by RSA.

This package holds the shared library, libbravik.so.1.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbravik-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"host library for payment PIN pads speaking ABECS - development files
BRAVIK drives a payment PIN pad that speaks the ABECS shared-pinpad protocol
over a serial port or a TCP connection.

This package holds the header bravik.h, the link libbravik.so, the pkg-config
file bravik.pc and the CMake package (find_package(bravik), target
bravik::bravik).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME bravik-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"PIN-pad test tool and simulator for the BRAVIK library
dravinoscope is the technicians' console tool, in Portuguese: it searches the
serial ports for PIN pads, connects securely, reports the PIN pad's identity
and tests its keys, keypad, card readers and menus, keeping a session log.

pinpad-sim plays an ABECS PIN pad on a pseudo-terminal or a 127.0.0.1 TCP
port, with a simulated person at the keypad, for demos, tests and integrators
without hardware.")

# Both depend on libbravik1 of the same version: libbravik-dev links against it, and
# dravinoscope loads it with dlopen, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)

# Every package carries its copyright file (the licence in Debian's machine-readable form)
# and its changelog. They are installed only into the packages, not by a plain install.
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" BRAVIK_COPYRIGHT_HOLDERS "${BRAVIK_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " BRAVIK_LICENCE_TERMS " ${licence}")
foreach(component IN ITEMS runtime development tools)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(folder ${PROJECT_BINARY_DIR}/debian/${package})
  bravik_configure_template(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${folder}/copyright)
  bravik_configure_template(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${folder}/changelog)
  bravik_gzip(${folder}/changelog ${folder}/changelog.gz)
  install(FILES ${folder}/copyright ${folder}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
