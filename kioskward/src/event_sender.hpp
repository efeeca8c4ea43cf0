#pragma once
// Posts events to the event endpoint, once each, and logs the outcome.
#include "config.hpp"
#include "http_client.hpp"
#include "logger.hpp"
#include "payload.hpp"

namespace kioskward {

class EventSender {
public:
    EventSender(const Config& config, HttpClient& client, const Logger& logger);

    // Never retries; failures are logged and the event is dropped.
    void send(const Event& event);

    // The request headers, or the reason they cannot be sent.
    static std::string buildHeaders(const Config& config, HeaderList& headers);

private:
    const Config& config_;
    HttpClient& client_;
    const Logger& logger_;
};

}  // namespace kioskward
