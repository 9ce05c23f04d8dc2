/* A stand-in driver DLL for the DLL check: the five entry points, and on request one more
   export (STANDIN_EXTRA_EXPORT) or a call that the compiler's shared runtime serves
   (STANDIN_RUNTIME, linked with -shared-libgcc so that it imports libgcc_s_dw2-1.dll). */
#include <windows.h>

__declspec(dllexport) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance; (void)reason; (void)reserved;
    return TRUE;
}

__declspec(dllexport) unsigned short __stdcall FltrDrvrListFr(unsigned short* ids, unsigned capacity) {
#ifdef STANDIN_RUNTIME
    /* A 64-bit division: a call into the compiler runtime on i386. */
    return (unsigned short)((unsigned long long)(unsigned long)ids / capacity);
#else
    (void)ids; (void)capacity;
    return 0;
#endif
}
__declspec(dllexport) unsigned short __stdcall FltrDrvrListTo(unsigned short* ids, unsigned capacity) {
    (void)ids; (void)capacity;
    return 0;
}
__declspec(dllexport) unsigned short __stdcall FltrDrvrInitFr(void* context) { (void)context; return 0; }
__declspec(dllexport) unsigned short __stdcall FltrDrvrInitTo(void* context) { (void)context; return 0; }

#ifdef STANDIN_EXTRA_EXPORT
__declspec(dllexport) int __stdcall FltrDrvrExtra(void) { return 0; }
#endif
