# What a POSIX system's build installs, and the packages made of it: on
# Linux a .deb with the program linked against the system's C library, and
# everywhere a tarball, with the program linked whole where it can be.
# Compressed as Debian wants them: no name or time in the gzip header.
configure_file(packaging/changelog.in changelog @ONLY)
foreach(text zavrick.1 zavrick-pack.1 changelog)
    if(text STREQUAL changelog)
        set(source ${CMAKE_BINARY_DIR}/changelog)
    else()
        set(source ${CMAKE_SOURCE_DIR}/${text})
    endif()
    add_custom_command(OUTPUT ${text}.gz
        COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${source}
            ${CMAKE_BINARY_DIR}/${text}.gz
        DEPENDS ${source} VERBATIM)
endforeach()
add_custom_target(compressed_texts ALL
    DEPENDS zavrick.1.gz zavrick-pack.1.gz changelog.gz)

# The programs go with everything else, except into the tarball, which
# asks for the ones linked whole instead.
install(TARGETS zavrick zavrick-pack RUNTIME
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
if(TARGET zavrick_static)
    install(TARGETS zavrick_static zavrick_pack_static RUNTIME
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT static EXCLUDE_FROM_ALL)
endif()
# Unneeded in a program, the section would tell the compiler's version;
# where there is no objcopy (macOS), it stays.
set(drop_comment "foreach(program zavrick zavrick-pack)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()")
if(CMAKE_OBJCOPY)
    install(CODE "${drop_comment}" COMPONENT program)
    if(TARGET zavrick_static)
        install(CODE "${drop_comment}" COMPONENT static EXCLUDE_FROM_ALL)
    endif()
endif()
install(FILES ${CMAKE_BINARY_DIR}/zavrick.1.gz
    ${CMAKE_BINARY_DIR}/zavrick-pack.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/track-format.md docs/building.md
    docs/performance.md packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The licences of the libraries that a cross toolchain builds into the
# programs (cmake/cross/zig*.cmake), each named after its library.
foreach(license ${ZAVRICK_LINKED_LICENSES})
    get_filename_component(library ${license} DIRECTORY)
    get_filename_component(library ${library} NAME)
    install(FILES ${license} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses
        RENAME ${library}.txt)
endforeach()

# The tarball's name says which system and machine it is for.
if(APPLE)
    set(CPACK_SYSTEM_NAME macOS-${CMAKE_SYSTEM_PROCESSOR})
else()
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
# A .deb for Debian's own architectures alone: this machine's, or a Debian
# cross compiler's. A build against another C library (musl, for ARMv6)
# makes the tarball only.
if(NOT CMAKE_SYSTEM_NAME STREQUAL Linux OR
        (CMAKE_CROSSCOMPILING AND NOT ZAVRICK_DEBIAN_ARCH))
    set(CPACK_GENERATOR TGZ)
    return()
endif()

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_CONTACT "${ZAVRICK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZAVRICK_MAINTAINER}")
# The summary is the first line; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zavrick turns 16-bit 44.1 kHz stereo PCM WAVE files into the MSU-1
audio tracks that SNES emulators and flash carts play for MSU-1 music
packs. It copies the samples byte for byte, reads from pipes as well as
files, and reports every failure with its own message and exit status.
zavrick-pack makes a whole pack from one track list through ffmpeg,
checking the list before it starts and never losing a good track.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
if(NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    # dpkg-shlibdeps knows only the libraries of this machine's own
    # architecture; the program links nothing but the C library, so the
    # package asks for the newest version of it that a symbol of the
    # program names (see per-generator.cmake.in).
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZAVRICK_DEBIAN_ARCH})
    set(ZAVRICK_SYMBOLS_OF "${CMAKE_OBJDUMP};-T;${CMAKE_BINARY_DIR}/zavrick;${CMAKE_BINARY_DIR}/zavrick-pack")
endif()
