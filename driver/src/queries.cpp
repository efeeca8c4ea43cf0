// QueryDevice, QueryChannel and SendByte: record exchanges and single bytes to a stopped device.
#include <cstring>

#include "bridge_api.h"
#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/transfer_form.h"
#include "device_table.h"

static_assert(sizeof(acqlink::DEVINFO) == 32 && sizeof(acqlink::CHANINFO) == 32);
#include "log.h"

namespace acqlink {
namespace {

namespace proto = cardilo::protocol;

enum class Reply { Failed, Inconsistent, Whole };

// Flushes, sends `command` and decodes the reply into `record`, storing at most its 32 bytes (the
// record is a wire-layout struct). `what` names the export in the log lines.
Reply ExchangeRecord(DEVICE& device, int number, const char* what, const std::uint8_t* command,
                     DWORD commandSize, void* record) {
  if (SI_FlushBuffers(device.Handle, 1, 1) != bridge::kSuccess) {
    log::Line("Device #%d %s: SI_FlushBuffers failed\n", number, what);
    return Reply::Failed;
  }
  log::Line("Device #%d %s: sending request\n", number, what);
  DWORD written = 0;
  if (SI_Write(device.Handle, command, commandSize, &written, nullptr) != bridge::kSuccess) {
    log::Line("Device #%d %s: SI_Write failed\n", number, what);
    return Reply::Failed;
  }
  std::uint8_t wire[proto::kReplyReadLimit];
  DWORD received = 0;
  if (SI_Read(device.Handle, wire, sizeof wire, &received, nullptr) != bridge::kSuccess) {
    log::Line("Device #%d %s: SI_Read failed\n", number, what);
    return Reply::Failed;
  }
  if (received > sizeof wire) received = sizeof wire;  // a bridge never reports more than asked
  log::Line("Device #%d %s: read %d byte(s)\n", number, what, static_cast<int>(received));

  std::uint8_t payload[proto::kRecordSize] = {};
  const std::size_t decoded = proto::DecodeTransferForm({wire, received}, payload);
  std::memcpy(record, payload, decoded < sizeof payload ? decoded : sizeof payload);
  return decoded == proto::kRecordSize ? Reply::Whole : Reply::Inconsistent;
}

}  // namespace
}  // namespace acqlink

using namespace acqlink;

ACQLINK_API const DEVINFO* QueryDevice(void* handle) {
  const int number = table::Find(handle);
  if (number < 0) {
    log::Line("Device ? QueryDevice: invalid device handle\n");
    return nullptr;
  }
  DEVICE& device = *table::At(number);
  if (IsRunning(device)) {
    log::Line("Device #%d QueryDevice: device is busy\n", number);
    return nullptr;
  }
  const std::uint8_t command = cardilo::protocol::CMD_QUERY_DEVICE;
  const Reply reply = ExchangeRecord(device, number, "QueryDevice", &command, 1, &device.DevInfo);
  if (reply == Reply::Inconsistent) log::Line("Device #%d QueryDevice: inconsistent DEVINFO structure\n", number);
  return reply == Reply::Whole ? &device.DevInfo : nullptr;
}

ACQLINK_API const CHANINFO* QueryChannel(void* handle, unsigned channel) {
  const int number = table::Find(handle);
  if (number < 0) {
    log::Line("Device ? QueryChannel: invalid device handle\n");
    return nullptr;
  }
  DEVICE& device = *table::At(number);
  if (IsRunning(device)) {
    log::Line("Device #%d QueryChannel: device is busy\n", number);
    return nullptr;
  }
  if (channel >= device.DevInfo.MaxChans || channel >= static_cast<unsigned>(kMaxChannels)) {
    log::Line("Device #%d QueryChannel: invalid channel number\n", number);
    return nullptr;
  }
  const auto command = cardilo::protocol::QueryChannelCommand(static_cast<std::uint8_t>(channel));
  CHANINFO& info = device.ChanInfo[channel];
  const Reply reply = ExchangeRecord(device, number, "QueryChannel", command.data(), command.size(), &info);
  if (reply == Reply::Inconsistent) log::Line("Device #%d QueryChannel: inconsistent CHANINFO structure\n", number);
  return reply == Reply::Whole ? &info : nullptr;
}

ACQLINK_API int SendByte(void* handle, int value) {
  const int number = table::Find(handle);
  if (number < 0) {
    log::Line("Device ? SendByte: invalid device handle\n");
    return 0;
  }
  const std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
  DWORD written = 0;
  if (SI_Write(table::At(number)->Handle, &byte, 1, &written, nullptr) != bridge::kSuccess) {
    log::Line("Device #%d SendByte: SI_Write failed\n", number);
    return 0;
  }
  return 1;
}
