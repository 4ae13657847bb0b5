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
