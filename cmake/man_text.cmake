# cmake -DGROFF=groff -DINPUT=page.1 -DOUTPUT=page.txt -P man_text.cmake
# A manual page as plain ASCII text for Notepad: as man shows it at 80
# columns, without the overstrikes of bold and underline, lines ended by CR LF.
# Any warning of groff's fails, as the manual page test does.
execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou -ww "${INPUT}"
  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff ${INPUT}: ${status}\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
