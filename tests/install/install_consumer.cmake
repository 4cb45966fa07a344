# install_consumer.cmake - the install test, run by ctest as cmake -P with the build's
# paths and settings (tests/install/CMakeLists.txt).
#
# 1. cmake --install into WORK_DIR/staged; every tool, man page, header, library, package
#    file and depacker source is there, and each man page names every long option of its
#    tool's --help.
# 2. The prefix is moved to WORK_DIR/moved: what follows proves it relocatable, and no
#    package file names the source or build tree.
# 3. The package's version file accepts this version and refuses the next major one.
# 4. The consumer project is configured against the moved prefix alone, built and run.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed (${status}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_file path)
  if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(staged ${WORK_DIR}/staged)
set(prefix ${WORK_DIR}/moved)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staged})

foreach(tool zxsqz unzxsqz)
  expect_file(${staged}/${BINDIR}/${tool})
  set(page ${staged}/${MANDIR}/man1/${tool}.1)
  expect_file(${page})
  run(${staged}/${BINDIR}/${tool} --help)
  string(REGEX MATCHALL "--[a-z][a-z-]*" options "${run_output}")
  list(REMOVE_DUPLICATES options)
  file(READ ${page} man)
  foreach(option IN LISTS options)
    string(REPLACE "-" "\\-" escaped ${option})
    string(FIND "${man}" "${escaped}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${page} does not name ${option}")
    endif()
  endforeach()
endforeach()
run(${staged}/${BINDIR}/zxsqz --version)
if(NOT run_output STREQUAL "zxsqz ${VERSION}\n")
  message(FATAL_ERROR "the installed zxsqz says it is ${run_output}")
endif()

file(GLOB headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/zxsqz/*.hpp)
file(GLOB depackers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/z80/*.asm)
foreach(file IN LISTS headers)
  expect_file(${staged}/${INCLUDEDIR}/${file})
endforeach()
foreach(file IN LISTS depackers ITEMS z80/README.md)
  expect_file(${staged}/${DATADIR}/zxsqz/${file})
endforeach()
foreach(library zxsqz zxsqz_spectrum)
  expect_file(${staged}/${LIBDIR}/lib${library}.a)
endforeach()
set(package_dir ${LIBDIR}/cmake/zxsqz)
foreach(file zxsqzConfig.cmake zxsqzConfigVersion.cmake zxsqzTargets.cmake)
  expect_file(${staged}/${package_dir}/${file})
endforeach()

file(RENAME ${staged} ${prefix})
file(GLOB package_files ${prefix}/${package_dir}/*.cmake)
foreach(file IN LISTS package_files)
  file(READ ${file} text)
  foreach(tree ${SOURCE_DIR} ${BUILD_DIR} ${staged})
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} names ${tree}")
    endif()
  endforeach()
endforeach()

string(REGEX MATCH "^[0-9]+" major ${VERSION})
math(EXPR next_major "${major} + 1")
foreach(wanted ${VERSION} ${next_major}.0)
  set(PACKAGE_FIND_VERSION ${wanted})
  string(REPLACE "." ";" parts ${wanted})
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  unset(PACKAGE_VERSION_COMPATIBLE)
  include(${prefix}/${package_dir}/zxsqzConfigVersion.cmake)
  if(wanted STREQUAL VERSION AND NOT PACKAGE_VERSION_COMPATIBLE)
    message(FATAL_ERROR "the package refuses its own version ${VERSION}")
  elseif(NOT wanted STREQUAL VERSION AND PACKAGE_VERSION_COMPATIBLE)
    message(FATAL_ERROR "the package ${VERSION} accepts a request for ${wanted}")
  endif()
endforeach()

set(consumer_build ${WORK_DIR}/consumer)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
# Another zxsqz on the machine (make install into /usr/local) must not be the one found.
file(STRINGS ${consumer_build}/CMakeCache.txt found REGEX "^zxsqz_DIR:")
if(NOT found STREQUAL "zxsqz_DIR:PATH=${prefix}/${package_dir}")
  message(FATAL_ERROR "the consumer found another zxsqz: ${found}")
endif()
run(${CMAKE_COMMAND} --build ${consumer_build})
run(${consumer_build}/consumer)
message(STATUS "${run_output}")
