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

# The example host programs, to copy from.
set(BRAVIK_EXAMPLE_FILES ${PROJECT_SOURCE_DIR}/examples/host_example.c
    ${PROJECT_SOURCE_DIR}/examples/host_example.py ${PROJECT_SOURCE_DIR}/examples/demo_keys.h
    ${PROJECT_SOURCE_DIR}/examples/two_pinpads.c)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${BRAVIK_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT docs)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# The packages install under /usr, in the folders this build chose for its prefix: only a
# build for /usr puts the library in the multiarch folder that Multi-Arch: same needs.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(refusal ${PROJECT_BINARY_DIR}/debian/refuse_other_prefix.cmake)
  file(WRITE ${refusal} "message(FATAL_ERROR \"Debian packages come from a build configured \"
    \"with -DCMAKE_INSTALL_PREFIX=/usr; this one installs into ${CMAKE_INSTALL_PREFIX}\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${refusal})
endif()
# Each package's description starts with its own synopsis line; CPack would put a common
# summary above it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENTS_ALL runtime development tools)
# python3-bravik, where the build makes the Python binding's wheel.
if(TARGET python_dist_packages)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian revision 1 of the upstream version: the packages carry the upstream changelog
# (CHANGELOG.md) as changelog.gz and their own as changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRAVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE bravik)
# Dependencies on the C and C++ run-time libraries and OpenSSL come from dpkg-shlibdeps. The
# library package brings a symbols file (the version that brought each function, for the
# programs that use it) and a shlibs file (this version, for tools that read only shlibs),
# and the trigger that refreshes the loader's cache.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(debianControl ${PROJECT_BINARY_DIR}/debian/control)
file(WRITE ${debianControl}/triggers "activate-noawait ldconfig\n")
file(WRITE ${debianControl}/shlibs
     "libbravik ${PROJECT_VERSION_MAJOR} libbravik1 (>= ${PROJECT_VERSION})\n")
bravik_configure_template(${PROJECT_SOURCE_DIR}/packaging/libbravik1.symbols
                          ${debianControl}/symbols)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    "${debianControl}/triggers;${debianControl}/shlibs;${debianControl}/symbols")
# CPack knows neither the Multi-Arch field nor that the trigger replaces the ldconfig calls
# it writes into postinst and postrm: a script run after it finishes the packages.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_finish.cmake)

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
file bravik.pc, the CMake package (find_package(bravik), target
bravik::bravik) and example host programs in C and Python; and, under
/usr/share/bravik/bindings, the bindings with their examples: Python (the
package bravik, its sources and wheel), C# (Bravik.cs, Bravik.dll and its
NuGet package), Pascal (the unit Bravik), Java (bravik.jar, its sources
and pom.xml) and Node.js (the npm package bravik).")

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

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-bravik)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9)")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
"Python binding of the BRAVIK PIN-pad library
The Python package bravik drives a payment PIN pad that speaks the ABECS
shared-pinpad protocol through libbravik1: a Pinpad object per PIN pad, texts
and numbers as Python values, parsed results, waits that can be cancelled, and
exceptions that tell the library's codes from the PIN pad's statuses. Its
pytest plugin runs pinpad-sim (bravik-tools) for a test.")

# All depend on libbravik1 of the same version: libbravik-dev links against it, dravinoscope
# and the Python package load it at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)

# Every package carries its copyright file (the licence in Debian's machine-readable form),
# the upstream changelog and its Debian one; libbravik-dev also the example programs. They
# are installed only into the packages, not by a plain install.
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" BRAVIK_COPYRIGHT_HOLDERS "${BRAVIK_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " BRAVIK_LICENCE_TERMS " ${licence}")
set(debianDocs ${PROJECT_BINARY_DIR}/debian/doc)
bravik_configure_template(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${debianDocs}/copyright)
bravik_configure_template(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
                          ${debianDocs}/changelog.Debian)
bravik_gzip(${debianDocs}/changelog.Debian ${debianDocs}/changelog.Debian.gz)
bravik_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${debianDocs}/changelog.gz)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(docFolder ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${debianDocs}/copyright ${debianDocs}/changelog.gz
                ${debianDocs}/changelog.Debian.gz
          DESTINATION ${docFolder} COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(component STREQUAL "development")
    install(FILES ${BRAVIK_EXAMPLE_FILES} DESTINATION ${docFolder}/examples
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)
