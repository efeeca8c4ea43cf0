#include "cardilo/server/api/ecg_pause.h"

#include <atomic>

#include "cardilo/binding/message_kind.h"
#include "cardilo/log/logger.h"
#include "cardilo/server/api/json.h"
#include "cardilo/server/cors.h"

namespace cardilo::server {
namespace {

constexpr std::string_view kField = "paused";

// One stream holds the device at a time, so one flag serves; set by requests, read and ended on
// the stream's strand.
std::atomic<bool> paused{false};

void Resume(const char* why) {
  if (paused.exchange(false)) log::Default().Print(std::string("stream: ECG blocks sent again: ") + why);
}

// Walks the parse events like the settings' reader: only the top-level members count, unknown
// keys may hold anything, and the one field takes true or false only (null included, anything
// else would pause or resume by accident).
class PauseBodyReader : public nlohmann::json_sax<JSON> {
 public:
  std::optional<std::string> error;
  std::optional<bool> value;

  bool null() override { return Scalar("null"); }
  bool boolean(bool v) override {
    if (depth_ == 1 && current_) value = v;
    return depth_ == 0 ? Mismatch("bool") : true;
  }
  bool number_integer(number_integer_t) override { return Scalar("number"); }
  bool number_unsigned(number_unsigned_t) override { return Scalar("number"); }
  bool number_float(number_float_t, const string_t&) override { return Scalar("number"); }
  bool string(string_t&) override { return Scalar("string"); }
  bool binary(binary_t&) override { return Scalar("binary"); }
  bool start_object(std::size_t) override { return Open("object"); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return depth_ == 0 ? Mismatch("array") : Open("array"); }
  bool end_array() override { return Close(); }
  bool key(string_t& key) override {
    if (depth_ == 1) current_ = KeyNames(key, kField);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = InvalidJSONError(e);
    return false;
  }

 private:
  bool Open(const std::string& kind) {
    if (depth_ == 1 && current_) return Mismatch(kind);
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }
  bool Scalar(const std::string& kind) { return depth_ <= 1 ? Mismatch(kind) : true; }
  bool Mismatch(const std::string& kind) {
    if (depth_ == 0) {
      error = "json: cannot unmarshal " + kind + " into a request object";
      return false;
    }
    if (!current_) return true;  // an unknown key may hold anything
    error = "json: cannot unmarshal " + kind + " into field \"paused\" of type bool";
    return false;
  }

  bool current_ = false;  // the member being read is the field
  int depth_ = 0;
};

}  // namespace

std::optional<std::string> DecodePauseBody(std::string_view body, bool* pausedOut) {
  PauseBodyReader reader;
  bool ok = JSON::sax_parse(body, &reader, nlohmann::detail::input_format_t::json, true);
  if (reader.error) return reader.error;
  if (!ok) return std::string("invalid JSON");
  if (!reader.value) return std::string(R"(missing field "paused": true or false)");
  *pausedOut = *reader.value;
  return std::nullopt;
}

void CardiloPauseECG(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  bool pause = false;
  if (ReadJSONBody(exchange, [&pause](std::string_view body) { return DecodePauseBody(body, &pause); })) return;
  if (!pause) {
    Resume("asked");
  } else if (!paused.exchange(true)) {
    log::Default().Print("stream: ECG blocks paused until the next beat");
  }
  WriteJSON(exchange, http::status::no_content, nullptr);
}

bool StreamCarries(std::string_view message) {
  if (!paused.load(std::memory_order_relaxed)) return true;
  switch (lib::ClassifyMessage(message)) {
    case lib::MessageKind::kEcg: return false;
    case lib::MessageKind::kRr: Resume("a beat"); return true;
    default: return true;
  }
}

void EndECGPause(const char* why) { Resume(why); }

bool ECGPaused() { return paused; }

}  // namespace cardilo::server
