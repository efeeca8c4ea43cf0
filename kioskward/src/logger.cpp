/*
 * Builds each log line by stamping local time on the message after it passes the redactor and then
 * escapeControl. Logger::log writes that line and a newline to its file descriptor with as few
 * writes as the descriptor allows.
 */
#include "logger.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace kioskward {

// Keeps bytes from 0x20 up, except 0x7f, so UTF-8 passes through unchanged. An ESC byte becomes
// "\x1b": the high and low halves of the byte index the hex digits.
std::string escapeControl(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\t') {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

std::string logTimestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // Uses localtime_r because localtime returns shared static storage.
    localtime_r(&now, &local);
    char buf[32];
    const std::size_t length = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(buf, length);
}

std::string Logger::format(std::string_view message) const {
    // Redaction runs before escaping, so patterns match the original text rather than its escaped
    // form.
    return logTimestamp() + " " + escapeControl(redactor_.apply(message));
}

void Logger::log(std::string_view message) const {
    // One write per line keeps lines whole when the stream is shared.
    const std::string line = format(message) + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        // Retries a write that a signal interrupted. Any other error, or a write of zero bytes,
        // drops the rest of the line without reporting it.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace kioskward
