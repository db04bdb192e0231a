# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) over the staged packages, stripping
# as Debian's dh_strip does: the program and the Python module of their
# .comment and .note sections (their symbols went with CPACK_STRIP_FILES), the static libraries of debug
# information and the same sections, keeping every symbol a program links
# against.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/bin/[^/]+$|\\.a$|\\.so$")
foreach(file IN LISTS staged)
  set(extra)
  if(file MATCHES "\\.a$")
    set(extra --strip-debug --enable-deterministic-archives)
  endif()
  execute_process(
    COMMAND "${CPACK_LUMQUIST_STRIP}" ${extra} --remove-section=.comment --remove-section=.note "${file}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${file}: ${status}")
  endif()
endforeach()
