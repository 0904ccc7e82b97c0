// A process for the running-system tests: kor_helper.exe READY STOP [child]
// Signals the named event READY once it runs (with "child": once the child it
// starts, a copy of itself, runs too), then waits for the named event STOP, at most
// a minute, and exits. It imports korhelp.dll, so the DLL is one of its modules.
#include <windows.h>

#include <string>

extern "C" __declspec(dllimport) DWORD korhelp_value();

int main(int argc, char** argv) {
  if (argc < 3 || korhelp_value() != 0x4B4F5248) return 2;
  const std::string ready = argv[1], stop = argv[2];
  HANDLE stop_event = OpenEventA(SYNCHRONIZE, FALSE, stop.c_str());
  if (argc > 3 && std::string(argv[3]) == "child") {
    const std::string child_ready = ready + "_child";
    HANDLE child_event = CreateEventA(nullptr, TRUE, FALSE, child_ready.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = "\"" + std::string(self) + "\" " + child_ready + " " + stop;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (WaitForSingleObject(child_event, 10000) != WAIT_OBJECT_0) return 4;
    CloseHandle(child_event);
  }
  HANDLE ready_event = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready.c_str());
  if (!ready_event) return 5;
  SetEvent(ready_event);
  CloseHandle(ready_event);
  WaitForSingleObject(stop_event ? stop_event : GetCurrentProcess(), 60000);
  return 0;
}
