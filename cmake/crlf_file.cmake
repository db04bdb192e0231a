# cmake -DINPUT=file -DOUTPUT=file -P crlf_file.cmake
# The file's bytes with every line ended by CR LF, as Notepad shows them;
# a line that has its CR already keeps one. The last line gets its end too.
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(NOT text MATCHES "\r\n$")
  string(APPEND text "\r\n")
endif()
file(WRITE "${OUTPUT}" "${text}")
