#pragma once
// One HTTP client for all of the watcher's exchanges: a single reused connection handle, the
// configured time-out over the whole exchange, no proxy, certificate checks unless switched off.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "duration.hpp"
#include "redact.hpp"

namespace kioskward {

struct HttpResponse {
    std::string transportError;  // non-empty when no complete answer arrived
    long status = 0;
    std::string statusText;      // "503 Service Unavailable"
    std::string body;            // see the limits of the request
    bool ok() const { return transportError.empty(); }
    bool success() const { return status >= 200 && status <= 299; }
};

struct HttpClientSettings {
    Duration timeout{};  // zero or less: no limit
    bool allowInsecureTLS = false;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Bytes of a non-2xx answer that are read; the rest is not fetched.
inline constexpr std::size_t kErrorBodyLimit = 4096;

class HttpClient {
public:
    HttpClient(const HttpClientSettings& settings, Redactor redactor);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A 2xx body is kept up to successBodyLimit bytes; a larger one fails the exchange.
    HttpResponse get(const std::string& url, std::size_t successBodyLimit);

    // A 2xx body is read and dropped. Headers must already be valid (see validateHeader).
    HttpResponse post(const std::string& url, const HeaderList& headers, const std::string& body);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Each dash-separated word capitalised: "x-kioskward-token" -> "X-Kioskward-Token". Names with
// characters outside the header-name alphabet come back unchanged.
std::string canonicalHeaderName(std::string_view name);

// Empty when the header may be sent; otherwise why not (never quoting the value).
std::string validateHeader(std::string_view name, std::string_view value);

// Checks that url is an absolute http or https URL; empty when fine, else the reason.
std::string validateURL(const std::string& url);

// Call once at program start, before any other thread exists.
void initialiseHttp();

}  // namespace kioskward
