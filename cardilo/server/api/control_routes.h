#pragma once
// The control API: the event stream, the device probe, the commands and the two read-only answers.
#include <cstdint>
#include <string>

#include "cardilo/server/http.h"

namespace cardilo::server {

// Set once at start-up, before the server runs.
extern std::string CardiloServiceVersion;
extern std::string CardiloLibraryVersion;

void CardiloOpen(const ExchangePtr& exchange);           // GET /api/v1/cardilo: the EventStream
void CardiloOpenDevice(const ExchangePtr& exchange);     // GET /api/v1/cardilo/open-device
void CardiloStart(const ExchangePtr& exchange);          // POST /api/v1/cardilo
void CardiloSetMode(const ExchangePtr& exchange);        // POST /api/v1/cardilo/mode
void CardiloStatus(const ExchangePtr& exchange);         // GET /api/v1/cardilo/status
void CardiloVersion(const ExchangePtr& exchange);        // GET /api/v1/cardilo/version
void CardiloSetECGDataRate(const ExchangePtr& exchange); // POST /api/v1/cardilo/ecg-rate

// Event streams open now and opened since the start (every request of the stream route).
struct StreamFigures {
  std::uint64_t open = 0;
  std::uint64_t total = 0;
};
StreamFigures Streams();

// The bytes of one stream event.
std::string MessageEvent(const std::string& text);
std::string ErrorEvent(const std::string& error);

}  // namespace cardilo::server
