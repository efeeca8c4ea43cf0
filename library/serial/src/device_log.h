// Log lines of the device layer: formatted into a 255-byte buffer and handed to the log
// function that the library passed to kx20m_open. Without a log function nothing is formatted.
#pragma once

#include "cardilo/serial/kx20m.h"

namespace cardilo::serial {

void setLogFunction(LogFn fn);

// Formats like printf (at most 254 characters, longer output is cut) and passes the text on.
// Anything thrown by the log function is swallowed: the layer never depends on logging.
void logMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cardilo::serial
