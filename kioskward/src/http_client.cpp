/*
 * Runs HTTP exchanges over one libcurl easy handle and collects each answer through the onHeader
 * and onBody callbacks into an Exchange that lives only for one perform call. The constructor sets
 * the options shared by every exchange; get and post set their own options on the same handle,
 * then Impl::perform binds the Exchange, runs the transfer and turns the curl result and the
 * collected state into an HttpResponse with a redacted error text. One handle and one error buffer
 * are reused, so calls on one client must not overlap. Header checks, URL checks and the global
 * libcurl start-up sit beside the client as free functions.
 */
#include "http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

#include "http_status.hpp"
#include "text.hpp"
#include "utf8.hpp"

namespace kioskward {
namespace {

// True only for the characters allowed in a header field name: ASCII letters, digits and the
// listed punctuation. Space, ':' and control bytes are rejected.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// State of one exchange, seen by the header and body callbacks.
struct Exchange {
    CURL* handle = nullptr;
    long status = 0;
    std::string statusText;
    std::string body;
    std::size_t successLimit = 0;
    bool keepSuccessBody = false;
    bool errorBodyFull = false;      // stopped on purpose after kErrorBodyLimit bytes
    bool successBodyTooLarge = false;
};

// libcurl calls this once per received header line, the status line included. Returning the full
// length lets the transfer go on. A status line resets the body and status, so only the last
// answer after interim or redirect answers is kept.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    // Every status line starts a new answer (interim 1xx answers, redirects).
    if (line.starts_with("HTTP/")) {
        exchange.body.clear();
        // Takes the text after the first space, so for "HTTP/2 200" rest is "200". Without a
        // space, find gives npos, min clamps it to the line length, and rest is empty.
        const std::string_view rest = trimSpace(line.substr(std::min(line.size(), line.find(' '))));
        long status = 0;
        // Reads the leading digits. If parsing fails, status stays 0, which onBody handles as a
        // non-2xx answer.
        std::from_chars(rest.data(), rest.data() + rest.size(), status);
        exchange.status = status;
        std::string_view reason = rest.size() > 3 ? trimSpace(rest.substr(3)) : std::string_view();
        if (reason.empty()) reason = standardReason(status);
        // statusText always begins with the first three characters of rest, for example "404", and
        // the space and quoted phrase are added only when a phrase exists.
        exchange.statusText = std::string(rest.substr(0, 3));
        // The phrase is the server's text: quoted like any received value.
        if (!reason.empty()) exchange.statusText.append(" ").append(quoteText(reason));
    }
    return size * count;
}

// Handles body data. A 2xx body is either dropped (keepSuccessBody false) or kept up to
// successLimit bytes; any other status keeps at most kErrorBodyLimit bytes. Returning less than
// length makes libcurl abort with CURLE_WRITE_ERROR, and perform uses the flags set here to tell
// the two aborts apart.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (exchange.status >= 200 && exchange.status <= 299) {
        if (!exchange.keepSuccessBody) return length;
        // With limit 1000, 900 bytes kept and 200 arriving, 1100 > 1000 fails the exchange, so the
        // kept body never exceeds the limit.
        if (exchange.body.size() + length > exchange.successLimit) {
            exchange.successBodyTooLarge = true;
            return 0;  // aborts the transfer
        }
        // Runs only on the first chunk of a kept body.
        if (exchange.body.empty() && exchange.handle != nullptr) {
            // Sized once from Content-Length: growing by doubling would briefly hold up to twice the answer.
            curl_off_t announced = -1;
            curl_easy_getinfo(exchange.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            // An announced length above the limit is not reserved, because such a body fails
            // before it completes.
            if (announced > 0 && static_cast<std::size_t>(announced) <= exchange.successLimit)
                exchange.body.reserve(static_cast<std::size_t>(announced));
        }
        exchange.body.append(data, length);
        return length;
    }
    // room cannot underflow: body is cleared at every status line, each call appends at most room
    // bytes, and the transfer stops once room is used up.
    const size_t room = kErrorBodyLimit - exchange.body.size();
    exchange.body.append(data, std::min(room, length));
    // With 4000 bytes kept and 200 arriving, room is 96, so 96 bytes are appended and the transfer
    // stops. length equal to room also stops it, even though all the bytes fit.
    if (length >= room) {
        // Enough of an error page: stop reading instead of fetching the rest.
        exchange.errorBodyFull = true;
        return 0;
    }
    return length;
}

// Builds a response that carries only an error text, with status 0 and an empty body.
HttpResponse transportFailure(std::string error) {
    HttpResponse response;
    response.transportError = std::move(error);
    return response;
}

}  // namespace

// Owns the curl handle (null when curl_easy_init failed), the redactor, and the buffer that
// libcurl fills with error details. The buffer is registered once in the constructor.
struct HttpClient::Impl {
    CURL* handle = nullptr;
    Redactor redactor;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The callbacks receive the exchange as their user pointer, so it is bound before the transfer
    // and must outlive this call.
    HttpResponse perform(const char* method, const std::string& url, Exchange& exchange) {
        // Cleared so that a detail left by an earlier exchange is not reported for this one.
        errorBuffer[0] = '\0';
        exchange.handle = handle;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
        const CURLcode code = curl_easy_perform(handle);

        HttpResponse response;
        // A write error caused by the error-body cap is not a failure: the status and the partial
        // error page form the answer.
        const bool stoppedOnPurpose = code == CURLE_WRITE_ERROR && exchange.errorBodyFull;
        // Checked first because this abort also ends in CURLE_WRITE_ERROR, and the size message
        // says more than curl's text would.
        if (exchange.successBodyTooLarge) {
            response.transportError = std::string(method) + " " + redactURL(url) + ": response body larger than " +
                                      std::to_string(exchange.successLimit) + " bytes";
        } else if (code != CURLE_OK && !stoppedOnPurpose) {
            // Uses the specific detail from the buffer when libcurl wrote one, and otherwise the
            // generic text for the code.
            const std::string detail = errorBuffer[0] != '\0' ? std::string(trimSpace(errorBuffer))
                                                               : std::string(curl_easy_strerror(code));
            response.transportError = std::string(method) + " " + redactURL(url) + ": " + detail;
        }
        // Error texts of the transport may quote URLs or headers: scrub before anyone sees them.
        response.transportError = redactor.apply(response.transportError);
        // Status, text and body are returned even when transportError is set, for example the
        // partial body of a failed exchange.
        response.status = exchange.status;
        response.statusText = std::move(exchange.statusText);
        response.body = std::move(exchange.body);
        return response;
    }
};

// These settings hold for the client's lifetime. If curl_easy_init fails, the handle stays null
// and every request returns a transport error.
HttpClient::HttpClient(const HttpClientSettings& settings, Redactor redactor) : impl_(std::make_unique<Impl>()) {
    impl_->redactor = std::move(redactor);
    CURL* handle = curl_easy_init();
    impl_->handle = handle;
    if (handle == nullptr) return;
    // Keeps libcurl from using signals for its timeouts, which matters in a process with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, impl_->errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    // An empty proxy string also overrides the proxy environment variables.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    // Only http and https are allowed, both on the first request and on every redirect, with at
    // most 10 redirects.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // The empty string makes libcurl offer every encoding it supports and decode the body before
    // onBody sees it.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "kioskward");
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    const long verify = settings.allowInsecureTLS ? 0L : 1L;
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify);
    // Level 2 checks the host name against the certificate. Peer and host checks are switched off
    // together.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, settings.allowInsecureTLS ? 0L : 2L);
    if (settings.timeout.count() > 0) {
        // Rounded up so that a sub-millisecond timeout does not become 0, which libcurl reads as
        // no limit, then clamped to fit the long option.
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(settings.timeout).count();
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<long long>(milliseconds, LONG_MAX)));
    }
}

// The constructor always sets impl_; only the handle can be null.
HttpClient::~HttpClient() {
    if (impl_->handle != nullptr) curl_easy_cleanup(impl_->handle);
}

// Resets options that a previous post left on the shared handle: GET method, no custom headers,
// redirects followed.
HttpResponse HttpClient::get(const std::string& url, std::size_t successBodyLimit) {
    if (impl_->handle == nullptr) return transportFailure("GET " + redactURL(url) + ": HTTP client unavailable");
    curl_easy_setopt(impl_->handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(impl_->handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(impl_->handle, CURLOPT_FOLLOWLOCATION, 1L);
    Exchange exchange;
    exchange.keepSuccessBody = true;
    exchange.successLimit = successBodyLimit;
    return impl_->perform("GET", url, exchange);
}

// Builds the header list for this call only. The slist must stay alive through the transfer, so it
// is detached and freed only after perform returns.
HttpResponse HttpClient::post(const std::string& url, const HeaderList& headers, const std::string& body) {
    if (impl_->handle == nullptr) return transportFailure("POST " + redactURL(url) + ": HTTP client unavailable");
    curl_slist* list = nullptr;
    // Values are written as given. Callers must have run validateHeader first, or CR or LF in a
    // value would add lines to the request.
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before the body.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(impl_->handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(impl_->handle, CURLOPT_FOLLOWLOCATION, 0L);
    // The size is set explicitly so the body may hold NUL bytes. libcurl reads POSTFIELDS from
    // body's buffer without copying it, so body must live through perform.
    curl_easy_setopt(impl_->handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(impl_->handle, CURLOPT_POSTFIELDS, body.data());
    // A default Exchange has keepSuccessBody false, so a 2xx body is read and dropped.
    Exchange exchange;
    HttpResponse response = impl_->perform("POST", url, exchange);
    // Detached before freeing so that the handle never points at freed memory.
    curl_easy_setopt(impl_->handle, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return response;
}

// The first letter and each letter after '-' become upper case; all other letters become lower
// case, so "content-TYPE" becomes "Content-Type". Digits count as non-dash characters, so "x-1a"
// becomes "X-1a".
std::string canonicalHeaderName(std::string_view name) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) return std::string(name);
    std::string out(name);
    bool upper = true;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        upper = c == '-';
    }
    return out;
}

// The name must be a non-empty token. The error texts quote the name but never the value.
std::string validateHeader(std::string_view name, std::string_view value) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar))
        return "invalid header field name \"" + std::string(name) + "\"";
    // CR, LF or NUL in a value would start a header (or a request) of the value's choosing.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return "invalid header field value for \"" + std::string(name) + "\"";
    return {};
}

// Returns the parser's error text, or an error naming the scheme when it is not http or https. The
// scheme is compared in lower case. The parse handle is cleaned up on every path.
std::string validateURL(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return "out of memory";
    std::string error;
    const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    if (code != CURLUE_OK) {
        error = "parse " + redactURL(url) + ": " + curl_url_strerror(code);
    } else {
        char* scheme = nullptr;
        // If the scheme cannot be read back, no error is reported.
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            const std::string lowered = toLowerAscii(scheme);
            if (lowered != "http" && lowered != "https")
                error = "unsupported protocol scheme \"" + std::string(scheme) + "\"";
            curl_free(scheme);
        }
    }
    curl_url_cleanup(parsed);
    return error;
}

void initialiseHttp() { curl_global_init(CURL_GLOBAL_DEFAULT); }

}  // namespace kioskward
