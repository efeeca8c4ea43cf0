#include <unistd.h>

#include <chrono>
#include <thread>

#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/transfer_form.h"
#include "device_log.h"
#include "device_session.h"
#include "serial_port.h"

namespace cardilo::serial {
namespace {

constexpr std::size_t kDrainChunk = 1000;
// A device that floods the line faster than it can be read must not keep the probe in its drain
// loop forever: 64 full reads are several seconds of data at 230400 baud.
constexpr int kMaxDrainReads = 64;
constexpr auto kReplyWait = std::chrono::milliseconds(10);

void dropPort(int fd) {
  closeSerialPort(fd, gDevCB.originalAttrs);
  gDevCB.fd = -1;
}

}  // namespace

int openDeviceByName(const char* path) {
  int fd = openSerialPort(path, gDevCB.originalAttrs);
  if (fd < 0) return fd - 10;

  discardPending(fd);
  long written = sendCommand(fd, protocol::CMD_STOP);
  logMsg("openDeviceByName 1 - write stop cmd: %d\n", static_cast<int>(written));
  discardPending(fd);
  std::this_thread::sleep_for(kReplyWait);

  std::uint8_t drain[kDrainChunk];
  for (int reads = 0; reads < kMaxDrainReads; ++reads) {
    long got = readPort(fd, drain, sizeof drain);
    logMsg("openDeviceByName 2, read bytes after stop: %d\n", static_cast<int>(got));
    if (got != static_cast<long>(kDrainChunk)) break;
  }

  discardPending(fd);
  written = sendCommand(fd, protocol::CMD_QUERY_DEVICE);
  logMsg("openDeviceByName 3, query device - sent bytes[1]: %d\n", static_cast<int>(written));
  if (written != 1) {
    dropPort(fd);
    return -20;
  }

  std::this_thread::sleep_for(kReplyWait);
  std::uint8_t reply[protocol::kReplyReadLimit];
  long got = readPort(fd, reply, sizeof reply);
  logMsg("openDeviceByName 4, query device - read bytes[66]: %d\n", static_cast<int>(got));
  if (got != static_cast<long>(protocol::kRecordReplySize)) {
    dropPort(fd);
    return 0;
  }

  std::uint8_t record[protocol::kRecordSize] = {};
  protocol::DecodeTransferForm(std::span<const std::uint8_t>(reply, protocol::kRecordReplySize),
                               record);
  gDevCB.devInfo = protocol::ParseDevInfo(record);
  gDevCB.fd = fd;
  return 1;
}

void printDevInfo(const protocol::DEVINFO& info) {
  logMsg("Firmware: Name '%s'", protocol::DeviceName(info).c_str());
  logMsg(", Version %d.", static_cast<int>(protocol::VersionMajor(info.Version)));
  logMsg("%02d, Date ", static_cast<int>(protocol::VersionMinor(info.Version)));
  logMsg("%02d-", static_cast<int>(info.Date.Day));
  logMsg("%02d-", static_cast<int>(info.Date.Month));
  logMsg("%04d\n", static_cast<int>(info.Date.Year));
  logMsg("ADC: %d\n", static_cast<int>(info.ADC));
  logMsg("MaxChans: %d\n", static_cast<int>(info.MaxChans));
  logMsg("MaxSamp: %d\n", static_cast<int>(info.MaxSamp));
}

}  // namespace cardilo::serial
