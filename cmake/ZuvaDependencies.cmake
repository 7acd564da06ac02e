# Every library the project links, found once here so that the imported
# targets are visible in every folder. The Debian packages that bring them
# are listed in scripts/install-deps.sh.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)

if(NOT ZUVA_UNIT_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus)
endif()
if(ZUVA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZUVA_BUILD_BENCH AND NOT ZUVA_UNIT_ONLY)
  find_package(benchmark REQUIRED)
endif()

# libyuv ships no pkg-config file on Debian.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(Zuva::libyuv INTERFACE IMPORTED)
target_include_directories(Zuva::libyuv INTERFACE ${LIBYUV_INCLUDE_DIR})
target_link_libraries(Zuva::libyuv INTERFACE ${LIBYUV_LIBRARY})
