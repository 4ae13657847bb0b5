# Every dependency is a Debian package; a missing one stops the configuration
# with the name of the package that provides it.

macro(vorn_require_package name debian)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${name} not found: install the Debian package ${debian} (scripts/install-deps)")
  endif()
endmacro()

vorn_require_package(fmt libfmt-dev)
vorn_require_package(tsl-robin-map robin-map-dev)
vorn_require_package(OpenSSL libssl-dev)
vorn_require_package(ZLIB zlib1g-dev)
vorn_require_package(pugixml libpugixml-dev)
vorn_require_package(Threads libc6-dev)

find_package(PkgConfig QUIET)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config (scripts/install-deps)")
endif()
pkg_check_modules(MINIZIP IMPORTED_TARGET minizip)
if(NOT MINIZIP_FOUND)
  message(FATAL_ERROR "minizip not found: install the Debian package libminizip-dev (scripts/install-deps)")
endif()
