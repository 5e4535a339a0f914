# 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the
# posix thread model, which has std::thread). Libraries come only from the
# prefix scripts/windows-deps builds; programs link libgcc, libstdc++ and
# winpthread statically, so a .exe needs no DLL beside it. Test programs run
# under Wine, with a private prefix in the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_ASM_COMPILER ${triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

# The third-party prefix (zstd, libcrypto, curl, cpp-httplib).
set(QUELLAN_WINDOWS_DEPS_PREFIX "" CACHE PATH
    "The prefix of the static MinGW libraries scripts/windows-deps builds")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${QUELLAN_WINDOWS_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLLs to ship: the C and C++ runtimes and winpthread go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests run the test programs through Wine, quietly,
# in a private prefix below the build folder (never ~/.wine); without Mono
# and Gecko, which a headless prefix has no use for.
set(QUELLAN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
    "The Wine prefix the test programs run in")
find_program(QUELLAN_WINE wine)
if(QUELLAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env WINEPREFIX=${QUELLAN_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${QUELLAN_WINE})
endif()
