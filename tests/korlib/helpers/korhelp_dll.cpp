// A DLL the helper program imports, so that a running process has a module of ours.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD korhelp_value() { return 0x4B4F5248; }

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
