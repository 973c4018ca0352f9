# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain.
#
# The -posix compiler variants are used because the default win32 thread
# model has no std::mutex in GCC 12, which GoogleTest needs. Programs built
# here run through scripts/wine-run, so CTest and try_run work unchanged.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SNOW_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SNOW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SNOW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SNOW_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${SNOW_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SNOW_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(SNOW_MINGW_OBJDUMP ${SNOW_MINGW_TRIPLET}-objdump CACHE FILEPATH
    "objdump that reads the PE files of this build")

set(CMAKE_FIND_ROOT_PATH /usr/${SNOW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The wrapper keeps wine's prefix inside this build tree and wine's own
# messages out of test output.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
