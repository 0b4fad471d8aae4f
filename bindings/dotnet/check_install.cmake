# SPDX-License-Identifier: MIT
# Checks what the development component installs of the C# binding: the two sources, the
# README and the example as they are in the tree, the assembly, its documentation and the
# NuGet package (when nuget made one, with the assembly for .NET Framework 4.5) as the build
# made them, nothing else; and that the installed sources build an assembly alone.
#
#   cmake -DBUILD=<build folder> -DSOURCE=<bindings/dotnet> -DSCRATCH=<folder> -DMCS=<mcs>
#         [-DNUGET_PACKAGE=<Bravik.x.y.z.nupkg>] -P check_install.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH} --component development
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the development component does not install")
endif()

set(installed ${SCRATCH}/share/bravik/bindings/dotnet)
file(GLOB_RECURSE found RELATIVE ${installed} ${installed}/*)
list(SORT found)
set(from_source Bravik.cs BravikNative.cs README.md example/HostExample.cs)
set(from_build Bravik.dll Bravik.xml ${NUGET_PACKAGE})
set(expected ${from_source} ${from_build})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed: ${found}\nexpected: ${expected}")
endif()
set(built ${BUILD}/bindings/dotnet)
foreach(name IN LISTS from_source from_build)
  if(name IN_LIST from_source)
    set(original ${SOURCE}/${name})
  elseif(name STREQUAL NUGET_PACKAGE)
    set(original ${built}/nuget/${name})
  else()
    set(original ${built}/${name})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${original} ${installed}/${name}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${name} differs from ${original}")
  endif()
endforeach()

if(NUGET_PACKAGE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${installed}/${NUGET_PACKAGE}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT listing MATCHES "lib/net45/Bravik.dll" OR
     NOT listing MATCHES "Bravik.nuspec")
    message(FATAL_ERROR "${NUGET_PACKAGE} holds no lib/net45/Bravik.dll:\n${listing}")
  endif()
endif()

execute_process(COMMAND ${MCS} -nologo -target:library -out:${SCRATCH}/Bravik.dll
                        ${installed}/Bravik.cs ${installed}/BravikNative.cs
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${SCRATCH})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed sources do not build:\n${output}")
endif()
