#include "cardilo/server/api/health.h"

#include <charconv>
#include <chrono>
#include <cstdint>

#include "cardilo/binding/binding.h"
#include "cardilo/server/api/control_routes.h"
#include "cardilo/server/api/json.h"
#include "cardilo/server/connection_figures.h"
#include "cardilo/server/cors.h"

namespace cardilo::server {
namespace {

// The program's start, near enough: the first thing a static initialiser does.
const std::chrono::steady_clock::time_point kStarted = std::chrono::steady_clock::now();

std::int64_t UptimeMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStarted).count();
}

const char* DeviceText(lib::DeviceState state) {
  switch (state) {
    case lib::DeviceState::kOpen: return "open";
    case lib::DeviceState::kLost: return "lost";
    default: return "closed";
  }
}

// Seconds from milliseconds, written the same in every locale.
std::string Seconds(std::int64_t ms) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(ms) / 1000.0);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// A label value: backslash, double quote and line feed escaped as the format asks.
std::string LabelValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void Family(std::string& out, const char* name, const char* type, const char* help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void Sample(std::string& out, const std::string& name, const std::string& value) {
  out.append(name).append(" ").append(value).append("\n");
}

}  // namespace

void CardiloHealth(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  exchange->response().set(http::field::cache_control, "no-cache");
  const lib::Health h = lib::CurrentHealth();
  const StreamFigures streams = Streams();
  const ConnectionFigures connections = Connections();
  JSON age = h.lastMessageAgeMs ? JSON(*h.lastMessageAgeMs) : JSON(nullptr);
  WriteJSON(exchange, http::status::ok,
            JSON{{"service_version", CardiloServiceVersion},
                 {"library_version", CardiloLibraryVersion},
                 {"uptime_ms", UptimeMs()},
                 {"mode", lib::DeviceEmulation() ? "emulation" : "device"},
                 {"device", DeviceText(h.device)},
                 {"last_message_age_ms", age},
                 {"streams_open", streams.open},
                 {"streams_total", streams.total},
                 {"measurements_started", h.measurementsStarted},
                 {"measurements_finished", h.measurementsFinished},
                 {"measurements_too_few", h.measurementsTooFew},
                 {"device_errors",
                  JSON{{"lost", h.devicesLost},
                       {"driver_not_available", h.driverNotAvailable},
                       {"cant_open", h.cantOpen},
                       {"unknown", h.unknownErrors}}},
                 {"messages_dropped", h.messagesDropped},
                 {"connections_open", connections.open},
                 {"connections_evicted", connections.evicted}});
}

std::string MetricsText() {
  const lib::Health h = lib::CurrentHealth();
  const StreamFigures streams = Streams();
  std::string out;
  Family(out, "cardilo_build_info", "gauge", "Versions of the service and of the measurement library; always 1.");
  Sample(out,
         "cardilo_build_info{service_version=\"" + LabelValue(CardiloServiceVersion) + "\",library_version=\"" +
             LabelValue(CardiloLibraryVersion) + "\"}",
         "1");
  Family(out, "cardilo_uptime_seconds", "gauge", "Seconds since the service started.");
  Sample(out, "cardilo_uptime_seconds", Seconds(UptimeMs()));
  Family(out, "cardilo_device_up", "gauge", "1 while the device is open (streaming or replaying), else 0.");
  Sample(out, "cardilo_device_up", h.device == lib::DeviceState::kOpen ? "1" : "0");
  Family(out, "cardilo_device_lost", "gauge",
         "1 when the last open ended because the device was lost and no open has succeeded since, else 0.");
  Sample(out, "cardilo_device_lost", h.device == lib::DeviceState::kLost ? "1" : "0");
  Family(out, "cardilo_last_message_age_seconds", "gauge",
         "Seconds since the last message from the library (or the replay); -1 when none came since the start.");
  Sample(out, "cardilo_last_message_age_seconds", h.lastMessageAgeMs ? Seconds(*h.lastMessageAgeMs) : "-1");
  Family(out, "cardilo_streams_open", "gauge", "Event streams open now.");
  Sample(out, "cardilo_streams_open", std::to_string(streams.open));
  Family(out, "cardilo_streams_total", "counter", "Event streams requested since the start.");
  Sample(out, "cardilo_streams_total", std::to_string(streams.total));
  Family(out, "cardilo_measurements_started_total", "counter", "Measurements started (start notices seen).");
  Sample(out, "cardilo_measurements_started_total", std::to_string(h.measurementsStarted));
  Family(out, "cardilo_measurements_finished_total", "counter", "Measurements that ended with analysed results.");
  Sample(out, "cardilo_measurements_finished_total", std::to_string(h.measurementsFinished));
  Family(out, "cardilo_measurements_too_few_total", "counter",
         "Measurements that ended with too few intervals for the analysis.");
  Sample(out, "cardilo_measurements_too_few_total", std::to_string(h.measurementsTooFew));
  Family(out, "cardilo_device_errors_total", "counter", "Failed opens by their error, and devices lost while open.");
  const std::pair<const char*, std::uint64_t> kinds[] = {{"lost", h.devicesLost},
                                                         {"driver_not_available", h.driverNotAvailable},
                                                         {"cant_open", h.cantOpen},
                                                         {"unknown", h.unknownErrors}};
  for (const auto& [kind, count] : kinds)
    Sample(out, std::string("cardilo_device_errors_total{kind=\"") + kind + "\"}", std::to_string(count));
  Family(out, "cardilo_messages_dropped_total", "counter", "Messages dropped because the stream's queue was full.");
  Sample(out, "cardilo_messages_dropped_total", std::to_string(h.messagesDropped));
  const ConnectionFigures connections = Connections();
  Family(out, "cardilo_connections_open", "gauge", "HTTP connections open now, streams included.");
  Sample(out, "cardilo_connections_open", std::to_string(connections.open));
  Family(out, "cardilo_connections_evicted_total", "counter",
         "Connections waiting for a request that were closed to make room at the limit of connections.");
  Sample(out, "cardilo_connections_evicted_total", std::to_string(connections.evicted));
  return out;
}

void Metrics(const ExchangePtr& exchange) {
  Response& res = exchange->response();
  res.result(http::status::ok);
  res.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
  res.set(http::field::cache_control, "no-cache");
  res.body() = MetricsText();
  exchange->Send();
}

}  // namespace cardilo::server
