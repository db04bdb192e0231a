# Debian packages from CPack, one per install component:
#   lumquist         the tool and its manual page
#   liblumquist-dev  the static libraries, headers, CMake package, pkg-config file
#   python3-lumquist the Python module, when it is built (python/)
# each with its copyright file (Debian's machine-readable format, from
# LICENSE), changelog.Debian.gz and lintian overrides. Build them with the `package` presets
# (install prefix /usr, so that the libraries go to the multiarch folder;
# Debian's hardening flags): `cmake --workflow --preset package`.

set(LUMQUIST_MAINTAINER "lumquist maintainers <maintainers@users.noreply.c-seed-c2862517.example>"
  CACHE STRING "Maintainer named in the Debian packages")
set(LUMQUIST_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the packages")

# The changelog's latest entry names the version the packages get.
file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" LUMQUIST_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT LUMQUIST_CHANGELOG_HEAD MATCHES "^lumquist \\(${PROJECT_VERSION}-${LUMQUIST_DEBIAN_REVISION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog begins with '${LUMQUIST_CHANGELOG_HEAD}', "
                      "not with version ${PROJECT_VERSION}-${LUMQUIST_DEBIAN_REVISION}")
endif()

# The copyright file: LICENSE's copyright line and, as the licence text, what
# follows it, each line indented by one blank and an empty line as " .".
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" license_lines)
set(LUMQUIST_LICENSE_TEXT "")
set(in_text FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(LUMQUIST_COPYRIGHT "${CMAKE_MATCH_1}")
    set(in_text TRUE)
    continue()
  endif()
  if(NOT in_text)
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND LUMQUIST_LICENSE_TEXT " .\n")
  else()
    string(APPEND LUMQUIST_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
# The text begins behind the blank line after the copyright line.
string(REGEX REPLACE "^ \\.\n" "" LUMQUIST_LICENSE_TEXT "${LUMQUIST_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" LUMQUIST_LICENSE_TEXT "${LUMQUIST_LICENSE_TEXT}")
if(NOT LUMQUIST_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line")
endif()
set(debian_dir "${PROJECT_BINARY_DIR}/debian")
configure_file(cmake/debian/copyright.in "${debian_dir}/copyright" @ONLY)
lumquist_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${debian_dir}/changelog.Debian.gz)
add_custom_target(lumquist_compressed_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/lumquist.1.gz ${debian_dir}/changelog.Debian.gz)

# Only in the packages: a plain `cmake --install` leaves them out.
set(LUMQUIST_DEB_COMPONENTS program development)
if(LUMQUIST_PYTHON_BUILT)
  list(APPEND LUMQUIST_DEB_COMPONENTS python)
endif()
foreach(component IN LISTS LUMQUIST_DEB_COMPONENTS)
  set(package lumquist)
  if(component STREQUAL "development")
    set(package liblumquist-dev)
  elseif(component STREQUAL "python")
    set(package python3-lumquist)
  endif()
  install(FILES "${debian_dir}/copyright" "${debian_dir}/changelog.Debian.gz"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  configure_file(cmake/debian/lintian-overrides.in "${debian_dir}/${package}.lintian-overrides" @ONLY)
  install(FILES "${debian_dir}/${package}.lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME ${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${LUMQUIST_DEB_COMPONENTS})
set(CPACK_PACKAGE_NAME lumquist)
set(CPACK_PACKAGE_VENDOR lumquist)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${LUMQUIST_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${LUMQUIST_DEBIAN_REVISION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMQUIST_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program stripped by the install, then, like the archives, by the
# script, which keeps the archives' symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_LUMQUIST_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/strip.cmake")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME lumquist)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# libpng is opened when the first thumbnail PNG is written, so dpkg-shlibdeps
# does not see it: named here, before what it finds. The package of the
# soname the code opens, libpng16.so.16.
set(LUMQUIST_LIBPNG_PACKAGE libpng16-16)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "${LUMQUIST_LIBPNG_PACKAGE}")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
"extract images, image info and sound notes from Digita EXIF JPEG files
lumquist takes apart the EXIF JPEG files written by digital cameras that run
the Digita camera operating system. From each file it extracts the primary
image, the camera's image-info record as a text, properties or JSON report,
the larger preview JPEG (the screen nail), the raw thumbnail strip and, when
one was recorded, the sound note. Every output is published whole or not at
all, and no input is ever modified.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblumquist-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The archives link nothing beyond the C and C++ libraries; what they build
# opens libpng at its first thumbnail PNG.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${LUMQUIST_LIBPNG_PACKAGE}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"C++20 library to take apart Digita EXIF JPEG files (static)
The library behind lumquist: it loads a Digita camera's EXIF JPEG file and
hands out its primary image, image-info record (and its text, properties or
JSON report), screen nail, thumbnail strip (also as a PNG) and sound note, and
edits such files. Every read of file data is bounds-checked; every operation
that can fail returns a result code.
.
This package holds the static libraries, their headers (<lumquist/lumquist.h>),
a CMake package (find_package(lumquist), target lumquist::lumquist) and a
pkg-config file (lumquist).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lumquist)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The C and C++ libraries from dpkg-shlibdeps; the interpreter whose ABI the
# module was built for, as Debian's own extension packages name it; libpng
# as for the others.
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
if(LUMQUIST_PYTHON_BUILT)
  set(python_version "${LUMQUIST_PYTHON_VERSION_MAJOR}.${LUMQUIST_PYTHON_VERSION_MINOR}")
  math(EXPR python_next "${LUMQUIST_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${python_version}~), python3 (<< ${LUMQUIST_PYTHON_VERSION_MAJOR}.${python_next}), ${LUMQUIST_LIBPNG_PACKAGE}")
endif()
# python3 writes its byte code beside the module; these make and remove it.
# The control archive takes them by their plain names.
foreach(script IN ITEMS postinst prerm)
  configure_file(cmake/debian/python3-lumquist.${script} "${debian_dir}/python3-lumquist/${script}" COPYONLY)
endforeach()
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  "${debian_dir}/python3-lumquist/postinst;${debian_dir}/python3-lumquist/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
"Python module to take apart Digita EXIF JPEG files
The library behind lumquist for Python 3: import lumquist, open a Digita
camera's EXIF JPEG file and read its image-info record (exact values, the
report's digits), capture time, screen nail, thumbnail (also as a PNG),
sound note and primary image, walk a card in the program's order, and
publish the outputs as the program does, whole or not at all.")

include(CPack)
