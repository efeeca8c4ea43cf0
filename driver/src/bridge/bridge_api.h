#pragma once
// The USB bridge library's calls as acqlink uses them. Every call returns a status; 0 is success
// and any other value is treated as failure. Written from what the driver relies on, not from a
// vendor header.
#include <windows.h>

namespace acqlink::bridge {
inline constexpr int kSuccess = 0;
inline constexpr DWORD kSerialNumberOption = 0;  // product-string query: the serial number
inline constexpr DWORD kProductStringSize = 64;
inline constexpr DWORD kTimeoutMs = 100;
}  // namespace acqlink::bridge

#ifdef USBBRIDGE_BUILDING
#define USBBRIDGE_API extern "C" __declspec(dllexport)
#else
#define USBBRIDGE_API extern "C" __declspec(dllimport)
#endif

USBBRIDGE_API int SI_GetNumDevices(DWORD* numDevices);
USBBRIDGE_API int SI_GetProductString(DWORD deviceIndex, void* buffer, DWORD options);
USBBRIDGE_API int SI_Open(DWORD deviceIndex, HANDLE* handle);
USBBRIDGE_API int SI_Close(HANDLE handle);
USBBRIDGE_API int SI_Read(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned,
                          OVERLAPPED* overlapped);
USBBRIDGE_API int SI_Write(HANDLE handle, const void* buffer, DWORD bytesToWrite,
                           DWORD* bytesWritten, OVERLAPPED* overlapped);
USBBRIDGE_API int SI_FlushBuffers(HANDLE handle, BYTE flushTransmit, BYTE flushReceive);
USBBRIDGE_API int SI_SetTimeouts(DWORD readTimeoutMs, DWORD writeTimeoutMs);
USBBRIDGE_API int SI_CheckRXQueue(HANDLE handle, DWORD* bytesInQueue, DWORD* queueStatus);
USBBRIDGE_API int SI_SetBaudRate(HANDLE handle, DWORD baudRate);
