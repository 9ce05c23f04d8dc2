// The calling convention and export macros shared by both drivers and the host.
// Everything that crosses the driver boundary is 32-bit stdcall; entry points keep plain names.
#pragma once

#if defined(_WIN32)
#define CVT_CALL __stdcall
// The .def file of each module names the exports, under their plain names.
#define CVT_EXPORT extern "C"
#else
#define CVT_CALL __attribute__((stdcall))
#define CVT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

static_assert(sizeof(void*) == 4, "the driver records hold 32-bit pointers: build with -m32");
