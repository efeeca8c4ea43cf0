#pragma once
// OpenMutex: the system-wide named mutex that serialises Open across processes.
namespace acqlink::open_mutex {

inline constexpr const char* kName = "ACQLINK_OPEN_MUTEX";
inline constexpr unsigned kWaitMs = 3000;

bool Create();   // create or open, not owned
void Destroy();
// Waits at most kWaitMs. A mutex abandoned by a process that died holding it counts as acquired.
bool Acquire();
void Release();

}  // namespace acqlink::open_mutex
