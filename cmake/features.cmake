# What this system has, found by checks rather than by its name: the calls
# that only some systems make (the kernel's own copy, unnamed temporary
# files, and what the tests use), and the compiler's and linker's flags.
#
# Each call becomes ZAVRICK_HAVE_NAME, 1 or 0, for the code that links
# zavrick_features. ZAVRICK_PORTABLE turns every one of them off, so that
# this system builds the POSIX calls alone, as macOS and the BSDs do.
include(CheckCXXSourceCompiles)
include(CheckCXXSymbolExists)

option(ZAVRICK_PORTABLE
    "Use only the calls that every POSIX system has, as macOS and the BSDs do"
    OFF)

add_library(zavrick_features INTERFACE)

# Checks `symbol` in `header` and hands the answer to the code.
function(zavrick_check_call name symbol header)
    if(ZAVRICK_PORTABLE OR WIN32)
        set(found 0)
    else()
        check_cxx_symbol_exists(${symbol} ${header} ZAVRICK_FOUND_${name})
        set(found 0)
        if(ZAVRICK_FOUND_${name})
            set(found 1)
        endif()
    endif()
    target_compile_definitions(zavrick_features INTERFACE
        ZAVRICK_HAVE_${name}=${found})
    set(ZAVRICK_HAVE_${name} ${found} PARENT_SCOPE)
endfunction()

# The program's own.
zavrick_check_call(SENDFILE sendfile sys/sendfile.h)
zavrick_check_call(SPLICE splice fcntl.h)
zavrick_check_call(F_SETPIPE_SZ F_SETPIPE_SZ fcntl.h)
zavrick_check_call(O_TMPFILE O_TMPFILE fcntl.h)
# A named temporary file that is close-on-exec from the start.
zavrick_check_call(MKOSTEMP mkostemp stdlib.h)
# statx with the flag that asks the file system itself: glibc has both;
# musl before 1.2.5 has the flag from Linux's headers but not the call.
if(ZAVRICK_PORTABLE OR WIN32)
    set(ZAVRICK_HAVE_STATX 0)
else()
    check_cxx_source_compiles([[
        #include <fcntl.h>
        #include <sys/stat.h>
        int main() {
            struct statx facts;
            return statx(AT_FDCWD, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
                         STATX_BASIC_STATS, &facts);
        }]] ZAVRICK_FOUND_STATX_CALL)
    set(ZAVRICK_HAVE_STATX 0)
    if(ZAVRICK_FOUND_STATX_CALL)
        set(ZAVRICK_HAVE_STATX 1)
    endif()
endif()
target_compile_definitions(zavrick_features INTERFACE
    ZAVRICK_HAVE_STATX=${ZAVRICK_HAVE_STATX})
# How struct stat gives the time of the last change to the nanosecond: as
# st_mtim (POSIX 2008, Linux, the BSDs), or as macOS's st_mtimespec.
check_cxx_source_compiles([[
    #include <sys/stat.h>
    int main() { struct stat st{}; return static_cast<int>(st.st_mtim.tv_nsec); }]]
    ZAVRICK_FOUND_ST_MTIM)
if(ZAVRICK_PORTABLE AND NOT WIN32)
    # The portable build reads the time as macOS does, through
    # st_mtimespec; where the system names that field st_mtim, as Linux
    # does, st_mtimespec stands for it, so that this branch is the one run.
    target_compile_definitions(zavrick_features INTERFACE ZAVRICK_HAVE_ST_MTIM=0)
    check_cxx_source_compiles([[
        #include <sys/stat.h>
        int main() { struct stat st{}; return static_cast<int>(st.st_mtimespec.tv_nsec); }]]
        ZAVRICK_FOUND_ST_MTIMESPEC)
    if(NOT ZAVRICK_FOUND_ST_MTIMESPEC AND ZAVRICK_FOUND_ST_MTIM)
        target_compile_definitions(zavrick_features INTERFACE
            st_mtimespec=st_mtim)
    endif()
else()
    target_compile_definitions(zavrick_features INTERFACE
        ZAVRICK_HAVE_ST_MTIM=$<BOOL:${ZAVRICK_FOUND_ST_MTIM}>)
endif()
# zavrick-pack's decoders' pipes, made close-on-exec at once, and the
# tests'.
zavrick_check_call(PIPE2 pipe2 unistd.h)
# The tests'.
zavrick_check_call(CLOSE_RANGE close_range unistd.h)
zavrick_check_call(RENAMEAT2 renameat2 stdio.h)
zavrick_check_call(PR_CAPBSET_DROP PR_CAPBSET_DROP sys/prctl.h)
zavrick_check_call(MEMFD_CREATE memfd_create sys/mman.h)
# The fault library's: the names of the calls with 64-bit offsets that a
# 32-bit program built for large files makes instead of the plain ones.
zavrick_check_call(LARGEFILE64 lseek64 unistd.h)

# zavrick-pack's check: its inner loops built twice where the compiler
# and the system can choose between them at start (GCC's target_clones, on
# x86-64 with ifunc), once for the CPUs of the last decade (AVX2, FMA) and
# once for any; ZAVRICK_FOR_EVERY_CPU stands before such a function, and
# stands for nothing elsewhere.
# Only an x86-64 target is asked: a compiler for another may take the
# attribute and make nothing of it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND NOT APPLE)
    check_cxx_source_compiles([[
        __attribute__((target_clones("arch=x86-64-v3", "default")))
        int twice(int x) { return 2 * x; }
        int main() { return twice(0); }]]
        ZAVRICK_FOUND_TARGET_CLONES)
endif()
# ThreadSanitizer can't follow the resolver that chooses between them.
option(ZAVRICK_TARGET_CLONES
    "Build the check's inner loops for two kinds of CPU where the system can"
    ON)
if(ZAVRICK_FOUND_TARGET_CLONES AND ZAVRICK_TARGET_CLONES
   AND NOT ZAVRICK_PORTABLE)
    target_compile_definitions(zavrick_features INTERFACE
        "ZAVRICK_FOR_EVERY_CPU=__attribute__((target_clones(\"arch=x86-64-v3\",\"default\")))")
else()
    target_compile_definitions(zavrick_features INTERFACE
        "ZAVRICK_FOR_EVERY_CPU=")
endif()

# Linux tells which file is behind a loop device.
if(CMAKE_SYSTEM_NAME STREQUAL Linux AND NOT ZAVRICK_PORTABLE)
    set(ZAVRICK_LOOP_DEVICES linux)
    target_compile_definitions(zavrick_features INTERFACE
        ZAVRICK_HAVE_LOOP_IMAGES=1)
else()
    set(ZAVRICK_LOOP_DEVICES portable)
    target_compile_definitions(zavrick_features INTERFACE
        ZAVRICK_HAVE_LOOP_IMAGES=0)
endif()

# The kernel's copy needs all three of its calls.
if(ZAVRICK_HAVE_SENDFILE AND ZAVRICK_HAVE_SPLICE AND ZAVRICK_HAVE_F_SETPIPE_SZ)
    set(ZAVRICK_KERNEL_COPY linux)
else()
    set(ZAVRICK_KERNEL_COPY portable)
endif()

# Adds to the interface library `target` each of the compile or link
# flags that follow, `kind` saying which, that the compiler and linker take
# without a word of complaint: clang only warns of a flag that the target
# can't use, which the developers' -Werror would then refuse.
function(zavrick_add_flags target kind)
    foreach(flag ${ARGN})
        string(MAKE_C_IDENTIFIER "ZAVRICK_TAKES_${flag}" variable)
        if(kind STREQUAL compile)
            set(CMAKE_REQUIRED_FLAGS "-Werror ${flag}")
        else()
            set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
        endif()
        check_cxx_source_compiles("int main() { return 0; }" ${variable}
            FAIL_REGEX "argument unused" FAIL_REGEX "not supported"
            FAIL_REGEX "unrecogni[sz]ed" FAIL_REGEX "unknown")
        if(NOT ${variable})
        elseif(kind STREQUAL compile)
            target_compile_options(${target} INTERFACE ${flag})
        else()
            target_link_options(${target} INTERFACE ${flag})
        endif()
    endforeach()
endfunction()

# Whether a C++ program that throws and takes a string links whole, with
# no shared library: not on macOS, and not where a static C++ runtime is
# missing.
function(zavrick_check_static_link variable)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles([[
        #include <stdexcept>
        #include <string>
        int main(int argc, char **) {
            try { if (argc > 5) throw std::runtime_error(std::string(3, 'x')); }
            catch (const std::exception &) { return 1; }
            return 0;
        }]] ${variable})
    set(${variable} ${${variable}} PARENT_SCOPE)
endfunction()
