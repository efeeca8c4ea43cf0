#pragma once
// One log line per call on standard error: "2006/01/02 15:04:05 message".
#include <string>
#include <string_view>

#include "redact.hpp"

namespace kioskward {

class Logger {
public:
    explicit Logger(int fd = 2) : fd_(fd) {}

    // Every line passes through the redactor, so no credential reaches the log.
    void setRedactor(Redactor redactor) { redactor_ = std::move(redactor); }

    void log(std::string_view message) const;

    // The line as written, without the trailing newline (exposed for tests).
    std::string format(std::string_view message) const;

private:
    int fd_;
    Redactor redactor_;
};

// Control characters from outside texts (bodies, error texts) would break the one-line-per-entry
// form of the log; they are written as escapes such as "\n" and "\x1b". Tabs stay.
std::string escapeControl(std::string_view text);

// Local date and time as "2006/01/02 15:04:05".
std::string logTimestamp();

}  // namespace kioskward
