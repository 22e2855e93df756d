# What the Windows build installs, and the zip made of it. The program links
# GCC's runtime, winpthreads and the MinGW-w64 runtime into itself, so their
# licences go with it.
set(documents README.md LICENSE docs/windows.md docs/track-format.md)
set(licenses packaging/licenses/)

install(TARGETS zavrick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT program)
install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT program)
install(DIRECTORY ${licenses} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses
    COMPONENT program)

# The zip unpacks as one folder that holds everything side by side.
install(TARGETS zavrick RUNTIME DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
install(FILES ${documents} DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
install(DIRECTORY ${licenses} DESTINATION licenses COMPONENT zip
    EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
