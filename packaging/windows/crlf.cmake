# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake: writes IN to OUT with CR LF
# line ends, as Notepad and the other tools of Windows read text.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
