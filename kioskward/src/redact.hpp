#pragma once
// Keeps credentials out of every text the watcher writes to its log or sends as an error.
#include <string>
#include <string_view>
#include <vector>

namespace kioskward {

inline constexpr std::string_view kRedacted = "xxxxx";

// The URL with its password replaced by "xxxxx", the password being what the URL API of the HTTP
// client reads as one; other URLs unchanged.
std::string redactURL(std::string_view url);

// Secrets shorter than this are not searched for in free text (URLs are still redacted where
// they are quoted).
inline constexpr std::size_t kShortestRedacted = 4;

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
