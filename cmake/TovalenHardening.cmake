# Debian's hardening, the same as `dpkg-buildflags` gives a package build with hardening=+all minus branch
# protection: a stack protector on every function with an array or a local whose address is taken, stack clash
# probes, the checked versions of the string and memory functions, format string checks, a read-only relocation
# table bound at start (RELRO and BIND_NOW) and position-independent executables. Every target gets them, the tests
# and benchmarks too, so the tests run the code as it is shipped.
#
#   -DTOVALEN_HARDENING=OFF   leaves them out (a build to compare against)
include_guard(GLOBAL)
include(CheckPIESupported)

option(TOVALEN_HARDENING "Build with Debian's hardening flags (stack protector, fortify, RELRO, BIND_NOW, PIE)" ON)

if(TOVALEN_HARDENING)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  check_pie_supported(OUTPUT_VARIABLE pie_missing LANGUAGES CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "The linker cannot make position-independent executables: ${pie_missing}")
  endif()

  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
  # _FORTIFY_SOURCE needs the optimiser (glibc warns without it, and warnings may be errors), and under
  # AddressSanitizer it would hide the very calls ASan checks.
  if(NOT TOVALEN_ASAN AND NOT TOVALEN_FUZZ)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
