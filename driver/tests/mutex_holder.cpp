// Holds the driver's open mutex for another process: mutex_holder <ready-event-name> <hold-ms>.
// Signals the named event once it owns the mutex, then holds it for the given time (or until it
// is killed, which abandons the mutex).
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "ACQLINK_OPEN_MUTEX");
  if (mutex == nullptr || WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0) return 1;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (ready == nullptr) return 1;
  SetEvent(ready);
  Sleep(static_cast<DWORD>(std::atoi(argv[2])));
  ReleaseMutex(mutex);
  return 0;
}
