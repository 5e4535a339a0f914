# Every dependency comes from Debian 12: on Linux its -dev packages (scripts/deps
# installs them); for Windows the static MinGW libraries scripts/windows-deps
# builds from Debian's source packages, found through the toolchain's root
# (cmake/toolchains/mingw-w64-x86_64.cmake).
# Our targets link the same names on both: quellan_zstd, quellan_crypto
# (libcrypto), quellan_curl, quellan_httplib (when HTTPLIB_FOUND), and for
# the window quellan_glfw, quellan_imgui (Dear ImGui with its GLFW and
# OpenGL 3 backends) and quellan_opengl.
find_package(Threads REQUIRED)
add_library(quellan_zstd INTERFACE)
add_library(quellan_crypto INTERFACE)
add_library(quellan_curl INTERFACE)
add_library(quellan_httplib INTERFACE)
add_library(quellan_opengl INTERFACE)
add_library(quellan_glfw INTERFACE)
add_library(quellan_imgui INTERFACE)

if(WIN32)
  # quellan_windows_library(TARGET HEADER LIBRARY...): TARGET links the first
  # of LIBRARY found, and sees the folder holding HEADER.
  function(quellan_windows_library target header)
    string(MAKE_C_IDENTIFIER "QUELLAN_${target}" var)
    find_path(${var}_INCLUDE_DIR ${header} REQUIRED)
    find_library(${var}_LIBRARY NAMES ${ARGN} REQUIRED)
    target_include_directories(${target} SYSTEM INTERFACE ${${var}_INCLUDE_DIR})
    target_link_libraries(${target} INTERFACE ${${var}_LIBRARY})
  endfunction()
  quellan_windows_library(quellan_zstd zstd.h libzstd.a zstd_static zstd)
  quellan_windows_library(quellan_crypto openssl/evp.h libcrypto.a crypto)
  # RAND_priv_bytes draws from BCryptGenRandom; the rest is Winsock and users.
  target_link_libraries(quellan_crypto INTERFACE bcrypt ws2_32 crypt32 user32 advapi32)
  # curl: HTTP(S) only, TLS by Schannel, gzip by zlib, static.
  quellan_windows_library(quellan_curl curl/curl.h libcurl.a curl)
  target_compile_definitions(quellan_curl INTERFACE CURL_STATICLIB)
  find_library(QUELLAN_ZLIB_LIBRARY NAMES libz.a z REQUIRED)
  target_link_libraries(quellan_curl INTERFACE ${QUELLAN_ZLIB_LIBRARY}
    ws2_32 crypt32 bcrypt secur32 advapi32 iphlpapi normaliz)
  find_path(QUELLAN_HTTPLIB_INCLUDE_DIR httplib.h)
  if(QUELLAN_HTTPLIB_INCLUDE_DIR)
    set(HTTPLIB_FOUND TRUE)
    target_include_directories(quellan_httplib SYSTEM INTERFACE ${QUELLAN_HTTPLIB_INCLUDE_DIR})
    target_link_libraries(quellan_httplib INTERFACE ws2_32 crypt32)
  endif()
  # The window: GLFW on Win32 and WGL (it loads the WGL extensions itself),
  # Dear ImGui's headers below include/imgui as libimgui-dev has them.
  target_link_libraries(quellan_opengl INTERFACE opengl32)
  quellan_windows_library(quellan_glfw GLFW/glfw3.h libglfw3.a glfw3)
  target_link_libraries(quellan_glfw INTERFACE quellan_opengl gdi32 user32 shell32)
  find_path(QUELLAN_IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
  find_library(QUELLAN_IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
  target_include_directories(quellan_imgui SYSTEM INTERFACE ${QUELLAN_IMGUI_INCLUDE_DIR})
  target_link_libraries(quellan_imgui INTERFACE ${QUELLAN_IMGUI_LIBRARY} quellan_glfw)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
  pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
  target_link_libraries(quellan_zstd INTERFACE PkgConfig::ZSTD)
  target_link_libraries(quellan_crypto INTERFACE PkgConfig::LIBCRYPTO)
  target_link_libraries(quellan_curl INTERFACE PkgConfig::CURL)
  if(HTTPLIB_FOUND)
    target_link_libraries(quellan_httplib INTERFACE PkgConfig::HTTPLIB)
  endif()

  # The window.
  find_package(OpenGL REQUIRED)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  # Dear ImGui headers are third-party: mark them SYSTEM so -Werror stays on our code.
  set_target_properties(PkgConfig::IMGUI PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIRS}")
  target_link_libraries(quellan_opengl INTERFACE OpenGL::GL)
  target_link_libraries(quellan_glfw INTERFACE PkgConfig::GLFW quellan_opengl)
  target_link_libraries(quellan_imgui INTERFACE PkgConfig::IMGUI quellan_glfw)
endif()

# BLAKE3: the official C sources shipped by librust-blake3-dev, compiled here,
# with the assembly of the platform's calling convention.
file(GLOB QUELLAN_BLAKE3_DIR LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(GET QUELLAN_BLAKE3_DIR -1 QUELLAN_BLAKE3_DIR)
if(NOT EXISTS "${QUELLAN_BLAKE3_DIR}/blake3.h")
  message(FATAL_ERROR "BLAKE3 C sources not found (install librust-blake3-dev)")
endif()
if(WIN32)
  set(blake3_asm_form windows_gnu)
else()
  set(blake3_asm_form unix)
endif()
add_library(blake3 STATIC
  ${QUELLAN_BLAKE3_DIR}/blake3.c
  ${QUELLAN_BLAKE3_DIR}/blake3_dispatch.c
  ${QUELLAN_BLAKE3_DIR}/blake3_portable.c
  ${QUELLAN_BLAKE3_DIR}/blake3_sse2_x86-64_${blake3_asm_form}.S
  ${QUELLAN_BLAKE3_DIR}/blake3_sse41_x86-64_${blake3_asm_form}.S
  ${QUELLAN_BLAKE3_DIR}/blake3_avx2_x86-64_${blake3_asm_form}.S
  ${QUELLAN_BLAKE3_DIR}/blake3_avx512_x86-64_${blake3_asm_form}.S)
target_include_directories(blake3 SYSTEM PUBLIC ${QUELLAN_BLAKE3_DIR})
set_target_properties(blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(QUELLAN_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
    "PEM bundle compiled into the launcher as its trusted roots")
set(QUELLAN_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "TTF compiled into the launcher as its only font")
