# Cross-compiling for 64-bit Windows with Debian's MinGW-w64. The POSIX-threads compilers are
# used because the win32-threads ones have no std::thread or std::mutex; the runtime (libgcc,
# libstdc++, winpthread) is linked statically, so a built .exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEK_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEK_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEK_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEK_MINGW_HOST}-windres)

# The Windows builds of PortAudio, libsndfile, GoogleTest and CLI11 that tools/windows/build-deps
# installs into its cache. Read again for every try_compile, hence the environment fallbacks.
if(NOT ZEK_MINGW_DEPS)
  if(DEFINED ENV{ZEK_MINGW_CACHE} AND NOT "$ENV{ZEK_MINGW_CACHE}" STREQUAL "")
    set(ZEK_MINGW_DEPS "$ENV{ZEK_MINGW_CACHE}/prefix")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(ZEK_MINGW_DEPS "$ENV{XDG_CACHE_HOME}/zekplay-mingw/prefix")
  else()
    set(ZEK_MINGW_DEPS "$ENV{HOME}/.cache/zekplay-mingw/prefix")
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEK_MINGW_DEPS)

# Headers and libraries come from the MinGW-w64 tree and the cache only, never from the
# machine's own /usr/include or /usr/lib; build tools are the machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEK_MINGW_HOST} ${ZEK_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${ZEK_MINGW_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
