# Cross-compiling the suite for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686-win32,
# binutils-mingw-w64-i686). The win32 thread model: its run-time imports nothing that Windows
# 2000 lacks (the posix model's winpthreads needs XP and Vista functions); the programs' threads
# are Win32 threads of their own (cli/win32/). Windows 2000 SP4 is the oldest system the
# programs run on: the headers are limited to its interface, and the images ask for 5.0.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 5.0)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(refit_mingw i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${refit_mingw}-gcc-win32 ${refit_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${refit_mingw}-g++-win32 ${refit_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${refit_mingw}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${refit_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only what Windows 2000 has is declared; the C run-time is Windows' own MSVCRT.DLL.
add_compile_definitions(_WIN32_WINNT=0x0500 WINVER=0x0500 __MSVCRT_VERSION__=0x0600)
# No DLL beside a program: libstdc++ and libgcc are linked in. The PE header's OS and subsystem
# versions say 5.0: Windows 2000 refuses an image that asks for more.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--major-os-version,5,--minor-os-version,0 -Wl,--major-subsystem-version,5,--minor-subsystem-version,0")
