#include "redact.hpp"

#include <algorithm>

#include "text.hpp"

namespace kioskward {
namespace {

struct UserInfo {
    std::size_t start = 0;   // first byte of the user information
    std::size_t at = 0;      // position of '@'
    std::size_t colon = std::string_view::npos;  // separator of user and password, if any
};

// Finds "scheme://user:password@" at the start of url.
bool findUserInfo(std::string_view url, UserInfo& info) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    info.start = schemeEnd + 3;
    const auto authorityEnd = url.find_first_of("/?#", info.start);
    const std::string_view authority =
        url.substr(info.start, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - info.start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return false;
    info.at = info.start + at;
    const auto colon = authority.substr(0, at).find(':');
    if (colon != std::string_view::npos) info.colon = info.start + colon;
    return true;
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
    UserInfo info;
    if (!findUserInfo(url, info) || info.colon == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, info.colon + 1));
    out += kRedacted;
    out += url.substr(info.at);
    return out;
}

Redactor::Redactor(std::string_view secret, std::string_view authHeader, const std::vector<std::string>& urls) {
    auto add = [this](std::string_view value) {
        if (!value.empty()) secrets_.emplace_back(value);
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
        UserInfo info;
        if (!findUserInfo(url, info) || info.colon == std::string_view::npos) continue;
        const std::string_view password = std::string_view(url).substr(info.colon + 1, info.at - info.colon - 1);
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
