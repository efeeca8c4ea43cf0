#include "redact.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <optional>

#include "text.hpp"

namespace kioskward {
namespace {

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Frees what the URL API hands out.
struct UrlHandle {
    CURLU* handle = curl_url();
    ~UrlHandle() { curl_url_cleanup(handle); }
};

std::string urlPart(CURLU* handle, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

// Where url holds a password. A URL the URL API reads (also without a scheme, which it then
// guesses) has the password the API finds there, and nothing else is hidden. A URL it refuses is
// never requested, only quoted in its error: there everything between the first ':' of the part
// after "://" and the last '@' could be meant as a password and is hidden.
std::optional<Span> findPassword(std::string_view url) {
    const std::string text(url);
    UrlHandle parsed;
    if (parsed.handle != nullptr &&
        curl_url_set(parsed.handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) ==
            CURLUE_OK) {
        const std::string password = urlPart(parsed.handle, CURLUPART_PASSWORD);
        if (password.empty()) return std::nullopt;
        const std::string userInfo = urlPart(parsed.handle, CURLUPART_USER) + ":" + password + "@";
        if (const auto at = url.find(userInfo); at != std::string_view::npos) {
            const std::size_t begin = at + userInfo.size() - password.size() - 1;
            return Span{begin, begin + password.size()};
        }
        // Not spelt as read (never seen): hide what the fallback below would.
    }
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto at = url.rfind('@');
    if (at == std::string_view::npos || at < start) return std::nullopt;
    const auto colon = url.substr(start, at - start).find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return Span{start + colon + 1, at};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string redactURL(std::string_view url) {
    const std::optional<Span> password = findPassword(url);
    if (!password) return std::string(url);
    std::string out(url.substr(0, password->begin));
    out += kRedacted;
    out += url.substr(password->end);
    return out;
}

Redactor::Redactor(std::string_view secret, std::string_view authHeader, const std::vector<std::string>& urls) {
    auto add = [this](std::string_view value) {
        // Shorter values would hide every such letter in every line, and show which they are.
        if (value.size() >= kShortestRedacted) secrets_.emplace_back(value);
    };
    add(secret);
    add(trimSpace(secret));
    add(authHeader);
    // "Bearer <token>": the token alone may show up too.
    const std::string_view trimmedAuth = trimSpace(authHeader);
    add(trimmedAuth);
    if (const auto blank = trimmedAuth.find_first_of(" \t"); blank != std::string_view::npos)
        add(trimSpace(trimmedAuth.substr(blank)));
    for (const std::string& url : urls) {
        const std::optional<Span> span = findPassword(url);
        if (!span) continue;
        const std::string_view password = std::string_view(url).substr(span->begin, span->end - span->begin);
        add(password);
        add(percentDecode(password));
    }
    std::sort(secrets_.begin(), secrets_.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    secrets_.erase(std::unique(secrets_.begin(), secrets_.end()), secrets_.end());
}

std::string Redactor::apply(std::string_view text) const {
    std::string out(text);
    for (const std::string& secret : secrets_) {
        std::size_t position = 0;
        while ((position = out.find(secret, position)) != std::string::npos) {
            out.replace(position, secret.size(), kRedacted);
            position += kRedacted.size();
        }
    }
    return out;
}

}  // namespace kioskward
