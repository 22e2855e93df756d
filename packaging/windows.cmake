# What the Windows build installs, and the zip made of it. The programs
# link GCC's runtime, winpthreads and the MinGW-w64 runtime into
# themselves, so their licences go with them. The texts get CR LF line
# ends, and the manuals, which no man reads there, are pages for a
# browser.
find_program(MANDOC mandoc REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/windows-texts/licenses)
set(texts README.md LICENSE docs/windows.md docs/track-format.md
    packaging/licenses/gcc-runtime.txt packaging/licenses/mingw-w64-runtime.txt
    packaging/licenses/winpthreads.txt)
set(documents)
set(licenses)
foreach(text ${texts})
    get_filename_component(name ${text} NAME)
    if(text MATCHES "^packaging/licenses/")
        set(made ${CMAKE_BINARY_DIR}/windows-texts/licenses/${name})
        list(APPEND licenses ${made})
    else()
        set(made ${CMAKE_BINARY_DIR}/windows-texts/${name})
        list(APPEND documents ${made})
    endif()
    add_custom_command(OUTPUT ${made}
        COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${text} -DOUT=${made}
            -P ${CMAKE_SOURCE_DIR}/packaging/windows/crlf.cmake
        DEPENDS ${CMAKE_SOURCE_DIR}/${text}
            ${CMAKE_SOURCE_DIR}/packaging/windows/crlf.cmake VERBATIM)
endforeach()
foreach(manual zavrick zavrick-pack)
    set(made ${CMAKE_BINARY_DIR}/windows-texts/${manual}.html)
    list(APPEND documents ${made})
    # The pages take their Windows words: the manuals hold them under the
    # register "windows", and the footer names the system.
    add_custom_command(OUTPUT ${made}
        COMMAND sh -c "{ printf '.nr windows 1\\n'; cat \"$2\"; } | \"$1\" -Ios=Windows -T html >\"$3\""
            sh ${MANDOC} ${CMAKE_SOURCE_DIR}/${manual}.1 ${made}
        DEPENDS ${CMAKE_SOURCE_DIR}/${manual}.1 VERBATIM)
endforeach()
add_custom_target(windows_texts ALL DEPENDS ${documents} ${licenses})

install(TARGETS zavrick zavrick-pack RUNTIME
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT program)
install(FILES ${licenses} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses
    COMPONENT program)

# The zip unpacks as one folder that holds everything side by side.
install(TARGETS zavrick zavrick-pack RUNTIME DESTINATION . COMPONENT zip
    EXCLUDE_FROM_ALL)
install(FILES ${documents} DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
install(FILES ${licenses} DESTINATION licenses COMPONENT zip
    EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
