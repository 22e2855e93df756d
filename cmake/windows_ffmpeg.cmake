# A real Windows ffmpeg.exe (the 2018 build 4.1 that the npm registry serves
# as @ffmpeg-installer/win32-x64), for the tests that run zavrick-pack.exe
# under Wine as a Windows pack maker would. It is fetched once into a cache
# folder outside the source tree, pinned by version and by the SHA-512 of
# its tarball (cmake/npm_package.cmake). It is run only under Wine, only by
# the tests, and never shipped.
#
# Sets ZAVRICK_WINDOWS_FFMPEG to the program.
set(zavrick_ffmpeg_package "@ffmpeg-installer/win32-x64@4.1.0")
# npm's integrity for it, sha512-Drt5u2vzDnIONf4ZEkKtFlbvwj6rI3kxw1Ck9fpud
# mtgaZIHD4ucsWB2lCZBXRxJgXR+2IMSti+4rtM4C4rXgg==, in hexadecimal.
set(zavrick_ffmpeg_sha512
    0ebb79bb6bf30e720e35fe191242ad1656efc23eab237931c350a4f5fa6e766b606992070f8b9cb160769426415d1c4981747ed88312b62fb8aed3380b8ad782)

include(${CMAKE_CURRENT_LIST_DIR}/npm_package.cmake)
zavrick_npm_package(zavrick_ffmpeg_cache ffmpeg-win32-4.1.0
    "${zavrick_ffmpeg_package}" ${zavrick_ffmpeg_sha512})
set(ZAVRICK_WINDOWS_FFMPEG "${zavrick_ffmpeg_cache}/package/ffmpeg.exe")
