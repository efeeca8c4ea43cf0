/*
 * Parses signed sums of decimal number-and-unit pairs into nanoseconds and formats nanosecond
 * counts back into the shortest such text. Parsing adds up unsigned magnitudes, checking each step
 * against the largest 64-bit signed value, and applies the sign only at the end. Formatting fills
 * a fixed buffer from its end backwards, writing the unit, then the fraction with trailing zeros
 * dropped, then the whole part. The two are built so that any formatted value parses back to the
 * same count.
 */
#include "duration.hpp"

#include <cstdint>
#include <limits>

namespace kioskward {
namespace {

// The limit for the magnitude, so a parsed value never goes below minus this bound, one above the
// signed minimum.
constexpr std::uint64_t kMaxMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

struct Unit {
    std::string_view name;
    std::uint64_t nanoseconds;
};

constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1000},
    {"\xC2\xB5s", 1000},  // micro sign
    {"\xCE\xBCs", 1000},  // Greek small mu
    {"ms", 1000 * 1000},
    {"s", 1000ULL * 1000 * 1000},
    {"m", 60ULL * 1000 * 1000 * 1000},
    {"h", 3600ULL * 1000 * 1000 * 1000},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

DurationParse failure(std::string message) { return {std::nullopt, std::move(message)}; }

std::string quoted(std::string_view text) { return std::string(1, '"').append(text).append(1, '"'); }

}  // namespace

DurationParse parseDuration(std::string_view text) {
    const std::string_view original = text;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The sign is removed first, so "-0" and "+0" are accepted too; "00" is not and fails later
    // for its missing unit.
    if (text == "0") return {Duration{0}, {}};
    if (text.empty()) return failure("invalid duration " + quoted(original));

    std::uint64_t total = 0;
    while (!text.empty()) {
        // Each pass of the loop reads one number-and-unit pair, so "1h30m" takes two passes.
        if (!isDigit(text.front()) && text.front() != '.') return failure("invalid duration " + quoted(original));

        // Whole part; overflow here is an error, as the value cannot be represented.
        std::uint64_t whole = 0;
        std::size_t wholeDigits = 0;
        while (!text.empty() && isDigit(text.front())) {
            // Checked before multiplying, so the unsigned value cannot wrap before the range check
            // below.
            if (whole > kMaxMagnitude / 10) return failure("invalid duration " + quoted(original));
            whole = whole * 10 + static_cast<std::uint64_t>(text.front() - '0');
            if (whole > kMaxMagnitude) return failure("invalid duration " + quoted(original));
            text.remove_prefix(1);
            ++wholeDigits;
        }
        // Fraction: digits beyond what 64 bits can scale are dropped, not rounded.
        std::uint64_t fraction = 0;
        double scale = 1;
        std::size_t fractionDigits = 0;
        if (!text.empty() && text.front() == '.') {
            text.remove_prefix(1);
            bool overflowed = false;
            while (!text.empty() && isDigit(text.front())) {
                if (!overflowed) {
                    // Accumulation stops at about 18 digits and scale stops growing with it; later
                    // digits are still consumed and are ignored, which truncates instead of
                    // rounding.
                    if (fraction > (kMaxMagnitude - 9) / 10) {
                        overflowed = true;
                    } else {
                        fraction = fraction * 10 + static_cast<std::uint64_t>(text.front() - '0');
                        scale *= 10;
                    }
                }
                text.remove_prefix(1);
                ++fractionDigits;
            }
        }
        // Rejects a lone "." as in ".s" or "1h.m", since neither side of the point has digits.
        if (wholeDigits == 0 && fractionDigits == 0) return failure("invalid duration " + quoted(original));

        std::size_t unitLength = 0;
        while (unitLength < text.size() && text[unitLength] != '.' && !isDigit(text[unitLength])) ++unitLength;
        if (unitLength == 0) return failure("missing unit in duration " + quoted(original));
        const std::string_view unitName = text.substr(0, unitLength);
        text.remove_prefix(unitLength);

        const Unit* unit = nullptr;
        for (const Unit& candidate : kUnits)
            if (candidate.name == unitName) unit = &candidate;
        if (unit == nullptr)
            return failure("unknown unit " + quoted(unitName) + " in duration " + quoted(original));

        // For hours the limit is 9223372036854775807 / 3600000000000, so a whole part of 2562047
        // hours passes and 2562048 fails.
        if (whole > kMaxMagnitude / unit->nanoseconds) return failure("invalid duration " + quoted(original));
        std::uint64_t part = whole * unit->nanoseconds;
        if (fraction > 0) {
            // The fraction goes through double and is truncated by the cast; "1.5s" gives fraction
            // 5 and scale 10, so 5 × (1e9 / 10) adds 500000000 to 1000000000.
            part += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                               (static_cast<double>(unit->nanoseconds) / scale));
            if (part > kMaxMagnitude) return failure("invalid duration " + quoted(original));
        }
        total += part;
        // part and the old total are both at most the limit, so their sum cannot wrap the unsigned
        // value before this check.
        if (total > kMaxMagnitude) return failure("invalid duration " + quoted(original));
    }
    // The magnitude is at most the signed maximum, so negating it cannot overflow.
    const auto magnitude = static_cast<std::int64_t>(total);
    return {Duration{negative ? -magnitude : magnitude}, {}};
}

namespace {

// Writes v / 10^precision with the trailing zeros of the fraction removed, into the end of buf.
// Returns the new start position and leaves v as the whole part.
std::size_t writeFraction(char* buf, std::size_t w, std::uint64_t& v, int precision) {
    // Zeros are skipped until the first nonzero digit from the right; with v = 1500 and precision
    // 3 this writes ".5" and leaves v at 1, so 1500 ns prints as 1.5µs.
    bool printed = false;
    for (int i = 0; i < precision; ++i) {
        const auto digit = static_cast<char>(v % 10);
        printed = printed || digit != 0;
        if (printed) buf[--w] = static_cast<char>('0' + digit);
        v /= 10;
    }
    if (printed) buf[--w] = '.';
    return w;
}

std::size_t writeInt(char* buf, std::size_t w, std::uint64_t v) {
    if (v == 0) {
        buf[--w] = '0';
        return w;
    }
    while (v > 0) {
        buf[--w] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return w;
}

}  // namespace

std::string formatDuration(Duration d) {
    char buf[40];
    std::size_t w = sizeof buf;
    const std::int64_t count = d.count();
    const bool negative = count < 0;
    // Subtracting from zero in unsigned arithmetic gives the magnitude even for the most negative
    // count, which has no positive signed counterpart.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);

    if (u < 1000ULL * 1000 * 1000) {
        // Below one second: the largest unit that keeps a whole part, with a fraction when needed.
        int precision = 0;
        std::string_view unit;
        if (u == 0) return "0s";
        if (u < 1000) {
            unit = "ns";
        } else if (u < 1000 * 1000) {
            precision = 3;
            unit = "\xC2\xB5s";
        } else {
            precision = 6;
            unit = "ms";
        }
        // The unit is written first because the buffer fills from its end.
        w -= unit.size();
        unit.copy(buf + w, unit.size());
        w = writeFraction(buf, w, u, precision);
        w = writeInt(buf, w, u);
    } else {
        // For one second and above, 90500000000 ns gives ".5" from the fraction, then 30 as the
        // seconds and 1 as the minutes, so "1m30.5s".
        buf[--w] = 's';
        w = writeFraction(buf, w, u, 9);
        w = writeInt(buf, w, u % 60);
        u /= 60;
        // Once a larger unit is present, the smaller ones are always written, even when zero, so
        // 3600 s prints as "1h0m0s".
        if (u > 0) {
            buf[--w] = 'm';
            w = writeInt(buf, w, u % 60);
            u /= 60;
            if (u > 0) {
                buf[--w] = 'h';
                w = writeInt(buf, w, u);
            }
        }
    }
    if (negative) buf[--w] = '-';
    return std::string(buf + w, sizeof buf - w);
}

}  // namespace kioskward
