#include "device_table.h"

#include <algorithm>
#include <cstring>

namespace acqlink::table {
namespace {
DEVICE* gDevices[MAXDEVS] = {};
int gCount = 0;
}  // namespace

int Count() { return gCount; }

int Find(const void* handle) {
  if (handle == nullptr) return -1;
  for (int i = 0; i < gCount; ++i)
    if (gDevices[i] == handle) return i;
  return -1;
}

DEVICE* At(int position) { return position >= 0 && position < gCount ? gDevices[position] : nullptr; }

int NextPosition() { return gCount; }

bool Add(DEVICE* device) {
  if (gCount >= MAXDEVS) return false;
  gDevices[gCount++] = device;
  return true;
}

void Remove(const DEVICE* device) {
  const int position = Find(device);
  if (position < 0) return;
  std::copy(gDevices + position + 1, gDevices + gCount, gDevices + position);
  gDevices[--gCount] = nullptr;
}

DEVICE* FindSerial(const char* serial) {
  for (int i = 0; i < gCount; ++i)
    if (std::strncmp(gDevices[i]->Serial, serial, kSerialSize) == 0) return gDevices[i];
  return nullptr;
}

}  // namespace acqlink::table
