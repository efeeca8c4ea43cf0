#pragma once
// JSON answers and request bodies shared by every API handler.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cardilo/server/http.h"

namespace cardilo::server {

using JSON = nlohmann::ordered_json;  // keys keep the order in which they are set

inline constexpr std::size_t kMaxJSONBody = 1024 * 1024;  // 1 MiB

// The service's error record, {"error": text}.
JSON JSONError(std::string_view text);

// Compact JSON with "<", ">", "&", U+2028 and U+2029 escaped, followed by one line feed.
std::string EncodeJSON(const JSON& value);

// Answers with `status` and the value as JSON; 204 gets no body and no content type.
void WriteJSON(const ExchangePtr& exchange, http::status status, const JSON& value);

// One integer member of a request record: its JSON key and where the value goes.
struct IntField {
  std::string_view key;
  std::int64_t* value;
};

// Reads the request body (at most 1 MiB) into the record's integer fields. Unknown keys are
// ignored, missing keys leave the field at 0, and anything but an integer for a field is an
// error. On error the 400 answer has already been sent and logged; the caller writes nothing.
std::optional<std::string> ReadJSON(const ExchangePtr& exchange, std::span<const IntField> fields);

// The parsing step of ReadJSON on its own: the error text, or none.
std::optional<std::string> DecodeIntRecord(std::string_view body, std::span<const IntField> fields);

// ReadJSON with another parsing step: the size limit, the 400 answer and the log line are the same.
std::optional<std::string> ReadJSONBody(const ExchangePtr& exchange,
                                        const std::function<std::optional<std::string>(std::string_view)>& decode);

// The error a body that is not JSON gets: "invalid JSON: " and the parser's words without its tag.
std::string InvalidJSONError(const std::exception& parse_error);

// Whether a body's key names a field: the same key, or failing that the same letters in other case.
bool KeyNames(std::string_view key, std::string_view field);

}  // namespace cardilo::server
