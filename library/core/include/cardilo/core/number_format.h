#pragma once
// Fixed-point number text as "%.2f" writes it, always with a point: the locale of the host process
// never changes a byte. Ties are resolved on the exact binary value, to the even neighbour, as the
// C library's printf does.
#include <string>

namespace cardilo::core {

// Appends `value` with `decimals` digits after the point (0..17).
void AppendFixed(std::string& out, double value, int decimals);

// Appends `value` as "%.2f". Single-precision values take an exact integer fast path.
void AppendFixed2(std::string& out, double value);
void AppendFixed2(std::string& out, float value);

std::string FormatFixed(double value, int decimals);

// Appends `value` as a JSON number in the shortest text that reads back as the same float (at
// least as exact as 4 significant digits, e.g. 812.5, 41.27, 1e-05), or null when it is not finite.
void AppendShortestOrNull(std::string& out, float value);

}  // namespace cardilo::core
