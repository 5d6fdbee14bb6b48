# Renders the man page PAGE as plain text into OUTPUT, for a portable
# archive, where man may not be there to read the page itself: ASCII, with
# CR LF line ends when CRLF is true, as Windows writes them.
#
#     cmake -D GROFF=groff -D PAGE=build/man/NAME.1 -D OUTPUT=NAME.txt -D CRLF=OFF -P cmake/render-manual.cmake
execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${PAGE}"
    OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "render-manual: ${GROFF} cannot render ${PAGE}")
endif()
# The page's header and footer stand three blank lines from its text, as
# on a printed page; as a file it reads as man shows it, with one.
string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
if(CRLF)
    string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")
