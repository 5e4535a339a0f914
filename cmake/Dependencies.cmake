# Every dependency comes from a Debian 12 package (scripts/deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)

# Dear ImGui headers are third-party: mark them SYSTEM so -Werror stays on our code.
set_target_properties(PkgConfig::IMGUI PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIRS}")

# BLAKE3: the official C sources shipped by librust-blake3-dev, compiled here.
file(GLOB QUELLAN_BLAKE3_DIR LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(GET QUELLAN_BLAKE3_DIR -1 QUELLAN_BLAKE3_DIR)
if(NOT EXISTS "${QUELLAN_BLAKE3_DIR}/blake3.h")
  message(FATAL_ERROR "BLAKE3 C sources not found (install librust-blake3-dev)")
endif()
add_library(blake3 STATIC
  ${QUELLAN_BLAKE3_DIR}/blake3.c
  ${QUELLAN_BLAKE3_DIR}/blake3_dispatch.c
  ${QUELLAN_BLAKE3_DIR}/blake3_portable.c
  ${QUELLAN_BLAKE3_DIR}/blake3_sse2_x86-64_unix.S
  ${QUELLAN_BLAKE3_DIR}/blake3_sse41_x86-64_unix.S
  ${QUELLAN_BLAKE3_DIR}/blake3_avx2_x86-64_unix.S
  ${QUELLAN_BLAKE3_DIR}/blake3_avx512_x86-64_unix.S)
target_include_directories(blake3 SYSTEM PUBLIC ${QUELLAN_BLAKE3_DIR})
set_target_properties(blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(QUELLAN_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
    "PEM bundle compiled into the launcher as its trusted roots")
set(QUELLAN_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "TTF compiled into the launcher as its only font")
