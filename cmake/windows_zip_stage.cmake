# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) over the staged zip, so that builds
# of one source give the same zip: SOURCE_DATE_EPOCH is the release's time,
# CPACK_LUMQUIST_ZIP_TIME, which binutils writes into the header of the
# program it strips, and CPack's archive writer, as for DEB, takes for every
# time it stores of a file (modification, access and change, whatever the
# staged file says). The zip's DOS time is local time: it is taken in UTC.
# Left as CPack has them: the order of the entries (that of the staging
# folder's listing) and the builder's user and group number in each.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_LUMQUIST_ZIP_TIME}")
set(ENV{TZ} UTC)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_LUMQUIST_STRIP}" "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program}: ${status}")
  endif()
endforeach()
