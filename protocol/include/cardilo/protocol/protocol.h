#pragma once
// The device wire protocol shared by the serial device layer and the USB driver library.
#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/crc8.h"
#include "cardilo/protocol/device_types.h"
#include "cardilo/protocol/frame_decoding.h"
#include "cardilo/protocol/frame_extractor.h"
#include "cardilo/protocol/records.h"
#include "cardilo/protocol/sample_fields.h"
#include "cardilo/protocol/transfer_form.h"
