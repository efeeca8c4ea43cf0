/*
 * Sends each event as one HTTP POST, with no retry, and logs what happened. The sender keeps
 * references to the config, client and logger, so all three must outlive it. send serialises the
 * payload, checks the event URL and then builds and checks the headers, and only posts once all of
 * these have passed. Any failure ends in exactly one log line, and the event is dropped.
 */
#include "event_sender.hpp"

#include "redact.hpp"
#include "text.hpp"

namespace kioskward {

EventSender::EventSender(const Config& config, HttpClient& client, const Logger& logger)
    : config_(config), client_(client), logger_(logger) {}

// The list is cleared first, so it holds only this config's headers. The secret header is added
// only when both its name and value are given. The first header that fails validation ends the
// function with its error, leaving the list filled.
std::string EventSender::buildHeaders(const Config& config, HeaderList& headers) {
    headers.clear();
    headers.emplace_back("Content-Type", "application/json");
    if (!config.authHeader.empty()) headers.emplace_back("Authorization", config.authHeader);
    if (!config.secretHeader.empty() && !config.secret.empty())
        headers.emplace_back(canonicalHeaderName(config.secretHeader), config.secret);
    for (const auto& [name, value] : headers)
        if (std::string error = validateHeader(name, value); !error.empty()) return error;
    return {};
}

void EventSender::send(const Event& event) {
    std::string body;
    try {
        // The stats URL goes out without its password: the event endpoint has no use for it.
        body = serialisePayload(event, stampNow(), redactURL(config_.statsURL));
    } catch (const std::exception& error) {
        logger_.log(std::string("event marshal failed: ") + error.what());
        return;
    }

    HeaderList headers;
    std::string requestError = validateURL(config_.eventURL);
    // Headers are built only after the URL passes its check, so one log line carries whichever
    // check failed first.
    if (requestError.empty()) requestError = buildHeaders(config_, headers);
    if (!requestError.empty()) {
        logger_.log("event request failed: " + requestError);
        return;
    }

    const HttpResponse response = client_.post(config_.eventURL, headers, body);
    // A transport failure, a success status and any other status each produce their own log line;
    // the response body is trimmed and logged only in the last case.
    if (!response.ok()) {
        logger_.log("event send failed: event=" + event.name + " error=" + response.transportError);
    } else if (response.success()) {
        logger_.log("event sent: " + event.name);
    } else {
        logger_.log("event send returned " + response.statusText + ": event=" + event.name +
                    " body=" + std::string(trimSpace(response.body)));
    }
}

}  // namespace kioskward
