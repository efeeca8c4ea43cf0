#pragma once
// Keeps credentials out of every text the watcher writes to its log or sends as an error.
#include <string>
#include <string_view>
#include <vector>

namespace kioskward {

inline constexpr std::string_view kRedacted = "xxxxx";

// The URL with the password of its user information replaced by "xxxxx"; other URLs unchanged.
std::string redactURL(std::string_view url);

class Redactor {
public:
    Redactor() = default;
    // Secrets: the secret header value, the Authorization value, and the URLs whose passwords
    // must not show (in raw and percent-decoded form).
    Redactor(std::string_view secret, std::string_view authHeader, const std::vector<std::string>& urls);

    std::string apply(std::string_view text) const;

private:
    std::vector<std::string> secrets_;  // longest first, so a value hides before its parts
};

}  // namespace kioskward
