#pragma once
// OpenTable: the open devices in the order they were opened. A device's number in log lines is
// its position here; positions close up when a device leaves, so numbers shift.
#include "device.h"

namespace acqlink::table {

int Count();
// Position of the device in the table, or -1 when the address is not an open device.
int Find(const void* handle);
DEVICE* At(int position);
// The position the next device would take (not yet counted).
int NextPosition();
// Counts a new device at the next position; false when the table is full.
bool Add(DEVICE* device);
// Removes the device; later entries move up.
void Remove(const DEVICE* device);
// The device whose serial number equals `serial`, or null.
DEVICE* FindSerial(const char* serial);

}  // namespace acqlink::table
