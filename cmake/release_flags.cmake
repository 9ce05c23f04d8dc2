# The release build's code generation: what cvthost and the drivers are compiled with beyond
# the build type's -O2. Each choice was measured on the conversions cvthost runs (instruction
# counts under callgrind, paired wall times on 100 MB inputs) and kept only where it won with
# every test passing and every output byte for byte the same. The sanitizer and fuzz builds
# keep their own flags, and so does a Debug build.
#
#   CVT_NO_PIE        cvthost, the host library and the programs linking it as position-
#                     dependent i386 code: no program-counter thunk in every service.
#   CVT_OPTIMIZE_DRIVERS  the i386 Linux driver modules at -O3 with link-time optimisation.
#                     (The host at -O3 with link-time optimisation ran no faster, and its
#                     installed archive would then hold the compiler's intermediate code; it
#                     stays at the build type's level. The Windows DLLs stay as they were: with
#                     link-time optimisation mingw-w64's linker writes the .def file's renamed
#                     stdcall entry points with wrong addresses.)
option(CVT_NO_PIE "Build cvthost and the host library as position-dependent code (i386 Linux release)" ON)
option(CVT_OPTIMIZE_DRIVERS "Build the driver modules at -O3 with link-time optimisation (release)" ON)

set(CVT_RELEASE_BUILD OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND NOT CVT_SANITIZE AND NOT CVT_FUZZ)
  set(CVT_RELEASE_BUILD ON)
endif()

# Every target but the driver modules goes without position-independent code; a module is
# loaded at any address and keeps it. Only Linux: a Windows program is not built as PIC anyway.
# The installed host library is then position-dependent too, and the programs built against it
# are linked as such (the package files pass -no-pie on): a position-independent program would
# need text relocations for it.
set(CVT_HOST_NO_PIE OFF)
set(CVT_PC_LINK_FLAGS "")
if(CVT_RELEASE_BUILD AND CVT_NO_PIE AND NOT WIN32)
  set(CVT_HOST_NO_PIE ON)
  set(CVT_PC_LINK_FLAGS "-no-pie ")
  set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
  set(CVT_IS_MODULE "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>")
  add_compile_options("$<$<NOT:${CVT_IS_MODULE}>:-fno-pie>")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

set(CVT_OPTIMIZED_DRIVERS OFF)
if(CVT_RELEASE_BUILD AND CVT_OPTIMIZE_DRIVERS AND NOT WIN32)
  set(CVT_OPTIMIZED_DRIVERS ON)
endif()
set(CVT_DRIVER_LTO OFF)
if(CVT_OPTIMIZED_DRIVERS)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT CVT_DRIVER_LTO OUTPUT CVT_LTO_ERROR LANGUAGES CXX)
  if(NOT CVT_DRIVER_LTO)
    message(STATUS "Link-time optimisation unavailable, the drivers are built without it: ${CVT_LTO_ERROR}")
  endif()
endif()

# Gives a driver module the optimised release flags; a no-op outside a release build.
function(cvt_release_optimize target)
  if(NOT CVT_OPTIMIZED_DRIVERS)
    return()
  endif()
  # The level is given to the link as well, where the link-time optimisation runs.
  target_compile_options(${target} PRIVATE -O3)
  target_link_options(${target} PRIVATE -O3)
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ${CVT_DRIVER_LTO})
endfunction()
