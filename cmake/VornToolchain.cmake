# Compiler, linker and cache settings shared by every target.

add_compile_options(-Wall -Wextra)
if(VORN_WERROR)
  add_compile_options(-Werror)
endif()

# The address-sanitizer and fuzz build's optimisation. scripts/fuzz and scripts/sanitize pass it
# on from VORN_SANITIZE_OPTIMIZE; CI on two cores builds at -O0, which compiles in little more
# than half the time.
if(CMAKE_BUILD_TYPE STREQUAL "Sanitize")
  set(VORN_SANITIZE_OPTIMIZE "-O1" CACHE STRING "Optimisation level of the sanitizer build")
  add_compile_options(${VORN_SANITIZE_OPTIMIZE})
endif()

# The math types use 4-wide single-precision vector instructions.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-msse4.1)
endif()

find_program(VORN_CCACHE ccache)
if(VORN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${VORN_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VORN_CCACHE}")
endif()

find_program(VORN_MOLD mold)
if(VORN_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Unity builds hide clashing file-scope names; keep batches modest so a failure
# still points near its source.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
