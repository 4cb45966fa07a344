# install.cmake - what `cmake --install` puts under the prefix.
#
#   bin/                      zxsqz, unzxsqz
#   share/man/man1/           zxsqz.1, unzxsqz.1 (help2man, from each tool's --help)
#   include/zxsqz/            the public headers
#   lib/                      libzxsqz.a, libzxsqz_spectrum.a
#   lib/cmake/zxsqz/          the CMake package: find_package(zxsqz) gives zxsqz::zxsqz
#                             (the codec) and zxsqz::spectrum
#   share/zxsqz/z80/          the Z80 depacker sources and their README
#   share/doc/zxsqz/          the licence
#
# Every path is relative to the prefix, so an installed tree still works once moved.
# With ZXSQZ_BUILD_SPECTRUM=OFF only the codec, its headers and the depacker sources are
# installed.

include(CMakePackageConfigHelpers)

set(ZXSQZ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zxsqz)
# The headers of the Spectrum library; every other header in include/zxsqz is the codec's.
set(ZXSQZ_SPECTRUM_HEADERS game_tape.hpp listing.hpp peek.hpp screen.hpp tape.hpp)

set(installed_libraries zxsqz)
set(header_exclusions)
if(ZXSQZ_BUILD_SPECTRUM)
  list(APPEND installed_libraries zxsqz_spectrum)
else()
  foreach(header IN LISTS ZXSQZ_SPECTRUM_HEADERS)
    list(APPEND header_exclusions PATTERN ${header} EXCLUDE)
  endforeach()
endif()

install(TARGETS ${installed_libraries} EXPORT zxsqzTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zxsqz
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp" ${header_exclusions})

install(EXPORT zxsqzTargets NAMESPACE zxsqz:: DESTINATION ${ZXSQZ_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zxsqzConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zxsqzConfig.cmake
                              INSTALL_DESTINATION ${ZXSQZ_CMAKE_DIR})
# Before 1.0 a minor release may change the library's interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zxsqzConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zxsqzConfig.cmake
              ${PROJECT_BINARY_DIR}/zxsqzConfigVersion.cmake
        DESTINATION ${ZXSQZ_CMAKE_DIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/z80/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zxsqz/z80
        FILES_MATCHING PATTERN "*.asm" PATTERN "README.md")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT ZXSQZ_BUILD_SPECTRUM)
  return()
endif()

install(TARGETS zxsqz_cli unzxsqz_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages are the tools' own --help and --version, laid out by help2man, with the
# sections in docs/man/<tool>.h2m added; so they list every option the tools take.
find_program(ZXSQZ_HELP2MAN help2man)
if(NOT ZXSQZ_HELP2MAN)
  message(FATAL_ERROR "help2man, which writes the tools' man pages, is missing (make deps "
                      "installs it)")
endif()
set(man_pages)
foreach(tool zxsqz unzxsqz)
  set(page ${PROJECT_BINARY_DIR}/man/${tool}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${ZXSQZ_HELP2MAN} --no-info --section=1
            --include=${PROJECT_SOURCE_DIR}/docs/man/${tool}.h2m
            --output=${page} $<TARGET_FILE:${tool}_cli>
    DEPENDS ${tool}_cli ${PROJECT_SOURCE_DIR}/docs/man/${tool}.h2m
    COMMENT "Writing the man page ${tool}.1"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(zxsqz_man ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
