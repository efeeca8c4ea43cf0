#pragma once
// The pause of the open stream's ECG blocks. A page with nobody at the electrodes draws no trace,
// yet each block would wake its browser 25 times a second; it asks for the pause, and the stream
// leaves the blocks out and carries every other message. The pause belongs to the stream open
// now: it ends at the next "rr" message (a person has put hands on: that message and the blocks
// after it go out), at a start, and when a new stream opens. The device's loss is still noticed:
// the watch looks at the library's messages, which keep coming.
#include <optional>
#include <string>
#include <string_view>

#include "cardilo/server/http.h"

namespace cardilo::server {

void CardiloPauseECG(const ExchangePtr& exchange);  // POST /api/v1/cardilo/ecg-pause

// The route's body, {"paused": true} or {"paused": false}: the error text, or none and `paused` set.
std::optional<std::string> DecodePauseBody(std::string_view body, bool* paused);

// Whether the open stream sends `message` now; an "rr" message ends the pause. Called for every
// message the stream takes.
bool StreamCarries(std::string_view message);
// Ends the pause, if any: at a start, or when a new stream opens (`why` goes to the log).
void EndECGPause(const char* why);
bool ECGPaused();

}  // namespace cardilo::server
