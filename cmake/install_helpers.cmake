# SPDX-License-Identifier: MIT
# Helpers of the install rules.

# bravik_gzip(<source> <output>): <output> becomes <source> compressed the way Debian wants
# it (best compression, no name or time stamp, so that two builds give the same bytes). It is
# made when CMake runs, and again whenever the source changes.
function(bravik_gzip source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

# bravik_install_man_page(<name> <component>): packaging/<name>.1, with @PROJECT_VERSION@ in
# its title line filled in, compressed, into section 1 of the manual.
function(bravik_install_man_page name component)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1.gz)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${name}.1 ${PROJECT_BINARY_DIR}/man/${name}.1
                 @ONLY)
  bravik_gzip(${PROJECT_BINARY_DIR}/man/${name}.1 ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# bravik_configure_template(<template> <output> [CRLF]): configure_file (@VAR@ only) for a
# template whose first line is its licence comment, in a file format that allows none on top
# (a Debian changelog, a plain text note): that line is left out of the output. CRLF gives
# Windows line ends.
function(bravik_configure_template template output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  file(READ ${template} text)
  string(REGEX REPLACE "^[^\n]*SPDX-License-Identifier[^\n]*\n" "" text "${text}")
  set(style UNIX)
  if("CRLF" IN_LIST ARGN)
    set(style CRLF)
  endif()
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY NEWLINE_STYLE ${style})
endfunction()
