/*
 * Builds the default identity of a simulated device of one type: its family name, a firmware
 * version chosen to fit the frame layout hosts expect, a fixed date and the type's channel count.
 * The frame size is derived from the type and that version.
 */
#include "cardilo/simulator/device_config.h"

#include <stdexcept>

#include "cardilo/protocol/device_types.h"

namespace cardilo::simulator {

DeviceConfig DeviceConfig::ForType(int type) {
  if (type < protocol::kMinDevType || type > protocol::kMaxDevType)
    throw std::invalid_argument("device type must lie in 1..12");
  DeviceConfig config;
  config.type = type;
  protocol::SetDeviceName(config.info, protocol::DeviceTypeName(type));
  // "VELTAR" is accepted only at 4.70 (or below 4.00); 2.10 gives the 14-byte frames with status.
  config.info.Version = type == 7 ? 0x0470 : 0x0210;
  config.info.Date = {12, 9, 2018};
  // Indexed by type - 1, which is valid only because of the range check above.
  static constexpr std::uint32_t kChannels[] = {3, 3, 3, 3, 3, 2, 3, 2, 3, 5, 4, 5};
  config.info.MaxChans = kChannels[type - 1];
  config.info.ADC = 24;
  config.info.MaxSamp = 960;
  return config;
}

int DeviceConfig::frameSize() const { return protocol::FrameSizeFor(type, info.Version); }

}  // namespace cardilo::simulator
