# Cross-building for 64-bit Windows with Debian's mingw-w64.  The -posix
# compilers are the ones whose C++ library has std::thread and std::mutex (the
# default -win32 ones lack them); everything is linked statically so that the
# program imports only the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KANVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KANVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KANVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KANVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KANVO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KANVO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_ASM_NASM_COMPILER nasm)

# Libraries and headers come from the cross prefix only (KANVO_WINDOWS_PREFIX,
# the dependency build's install folder), programs from the build machine.
if(DEFINED ENV{KANVO_WINDOWS_PREFIX} AND NOT KANVO_WINDOWS_PREFIX)
  set(KANVO_WINDOWS_PREFIX $ENV{KANVO_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${KANVO_MINGW_TRIPLE} ${KANVO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KANVO_WINDOWS_PREFIX)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
