# Cross build for 64-bit Windows with Debian's MinGW-w64 (scripts/windows-build.sh uses it).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMARLOBE_QT_MINGW=<Qt for MinGW> ...
# Without MARLOBE_QT_MINGW only the core, the platform layer and their tests can be built (MARLOBE_GUI=OFF).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: the win32 one has no std::thread or std::mutex in this GCC.
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# The compiler checks re-read this file in a project of their own: they get the Qt folder passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MARLOBE_QT_MINGW)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
if(MARLOBE_QT_MINGW)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MARLOBE_QT_MINGW})
  list(APPEND CMAKE_PREFIX_PATH ${MARLOBE_QT_MINGW})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's DLLs use the shared GCC run time; the programs share it with them, so that one C++ run time and
# one heap serve both sides. Without Qt the GCC run time and winpthreads are linked in, so that the
# programs run under Wine without their DLLs.
if(NOT MARLOBE_QT_MINGW)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
