# The Windows release, from CPack's ZIP generator (`cmake --workflow --preset
# windows`): LUMQUIST_WINDOWS_ZIP_NAME.zip holds one folder of that name with
#   lumquist.exe  the program, which needs only the system's DLLs
#   LICENSE       the licence, lines ended by CR LF
#   README.txt    README.md, Markdown as it is, lines ended by CR LF
#   MANUAL.txt    docs/lumquist.1 as man shows it, in plain ASCII, CR LF
# Text, not HTML, for the manual: a double click opens a .txt in Notepad,
# where an HTML page would be its tags, and in a browser groff's HTML is no
# easier to read than the text. Builds of one source give the same zip, but
# for what cmake/windows_zip_stage.cmake says CPack leaves to the machine.
#
# The name and the time are set in every build: the Linux suite's test of
# the zip finds it by them.
set(LUMQUIST_WINDOWS_ZIP_NAME "lumquist-${PROJECT_VERSION}-windows-x86_64")
# Its files and the program's header are dated as the release: the date of
# cmake/debian/changelog's latest entry, in seconds since 1970.
file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" release_line REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" release_date "${release_line}")
execute_process(COMMAND date -u -d "${release_date}" +%s
  OUTPUT_VARIABLE LUMQUIST_WINDOWS_ZIP_TIME OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT LUMQUIST_WINDOWS_ZIP_TIME MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cmake/debian/changelog: no date in its latest entry's last line '${release_line}'")
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  return()
endif()

find_program(LUMQUIST_GROFF groff)
if(NOT LUMQUIST_GROFF)
  message(FATAL_ERROR "The zip's MANUAL.txt is rendered with groff, which is missing: "
                      "install Debian's groff-base (scripts/install-deps.sh test does)")
endif()

set(zip_docs "${PROJECT_BINARY_DIR}/windows-zip")
add_custom_command(OUTPUT "${zip_docs}/README.txt"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${zip_docs}/README.txt
    -P ${PROJECT_SOURCE_DIR}/cmake/crlf_file.cmake
  DEPENDS "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/cmake/crlf_file.cmake"
  VERBATIM)
add_custom_command(OUTPUT "${zip_docs}/LICENSE"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${zip_docs}/LICENSE
    -P ${PROJECT_SOURCE_DIR}/cmake/crlf_file.cmake
  DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/cmake/crlf_file.cmake"
  VERBATIM)
add_custom_command(OUTPUT "${zip_docs}/MANUAL.txt"
  COMMAND ${CMAKE_COMMAND} -DGROFF=${LUMQUIST_GROFF} -DINPUT=${PROJECT_SOURCE_DIR}/docs/lumquist.1
    -DOUTPUT=${zip_docs}/MANUAL.txt -P ${PROJECT_SOURCE_DIR}/cmake/man_text.cmake
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/lumquist.1" "${PROJECT_SOURCE_DIR}/cmake/man_text.cmake"
  VERBATIM)
# The compressed manual page too: `cmake --install` of this build still
# installs it, as on Linux, where the Debian packages' target makes it.
add_custom_target(lumquist_windows_docs ALL
  DEPENDS "${zip_docs}/README.txt" "${zip_docs}/LICENSE" "${zip_docs}/MANUAL.txt"
          "${PROJECT_BINARY_DIR}/lumquist.1.gz")

# The zip's own component, left out of a plain `cmake --install`: the files
# side by side at the top of the folder, as a Windows program ships.
install(TARGETS lumquist RUNTIME DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
install(FILES "${zip_docs}/LICENSE" "${zip_docs}/README.txt" "${zip_docs}/MANUAL.txt"
  DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lumquist)
set(CPACK_PACKAGE_VENDOR lumquist)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "${LUMQUIST_WINDOWS_ZIP_NAME}")
# That component alone, as one archive of the usual name.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};lumquist;windows_zip;/")
# Stripped by the script, which dates it and every file as the release.
set(CPACK_LUMQUIST_STRIP "${CMAKE_STRIP}")
set(CPACK_LUMQUIST_ZIP_TIME "${LUMQUIST_WINDOWS_ZIP_TIME}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/windows_zip_stage.cmake")

include(CPack)
