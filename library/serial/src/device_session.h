// The device control block and the steps of one device session: probe, start, receive, stop.
#pragma once

#include <termios.h>

#include <atomic>
#include <thread>

#include "frame_queue.h"
#include "cardilo/protocol/records.h"
#include "frame_receiver.h"

namespace cardilo::serial {

struct DeviceControlBlock {
  protocol::DEVINFO devInfo{};
  int fd = -1;  // -1: no port open
  termios originalAttrs{};
  FrameQueue queue;
  FrameReceiver receiver;
  std::thread rxTask;
  std::atomic<bool> stopFlag{false};
  // Set by the receive task when it ended because the device went away; cleared at each start.
  std::atomic<bool> lost{false};
  bool isStarted = false;
};

extern DeviceControlBlock& gDevCB;

// Probes one port: 1 device found (port kept open in gDevCB), 0 no valid answer, -11..-14 the
// port could not be opened or configured, -20 the query could not be sent.
int openDeviceByName(const char* path);

void printDevInfo(const protocol::DEVINFO& info);

// Starts the data stream and the receive task; false when the start command did not go out.
bool startDevice();

// Stops the device and the receive task and logs the session's statistics; after a loss the
// first line says so instead of claiming a successful stop.
void stopDevice();

// Stores the batch entry that the receive task calls.
void registerDataReady(DataReadyFn fn);

}  // namespace cardilo::serial
