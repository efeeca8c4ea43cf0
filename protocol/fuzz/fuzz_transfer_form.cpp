// The transfer-form decoder over arbitrary wire bytes, and the encoder's round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cardilo/protocol/records.h"
#include "cardilo/protocol/transfer_form.h"

using namespace cardilo::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Decoding as the hosts do: at most 32 bytes stored, the count may be larger.
  std::uint8_t record[kRecordSize];
  const std::size_t found = DecodeTransferForm({data, size}, record);
  if (found > size / 2) std::abort();  // every payload byte takes two wire bytes
  if (found >= kRecordSize) (void)ParseDevInfo(record);

  // A capacity of 0 must count the same and store nothing.
  if (DecodeTransferForm({data, size}, std::span<std::uint8_t>{}) != found) std::abort();

  // Any payload survives encoding and decoding.
  std::vector<std::uint8_t> wire = EncodeRecordReply({data, size}, 0x90, 0xBF);
  std::vector<std::uint8_t> back(size);
  if (DecodeTransferForm(wire, back) != size) std::abort();
  if (size > 0 && std::memcmp(back.data(), data, size) != 0) std::abort();
  return 0;
}
