#include "cardilo/server/api/json.h"

#include <cctype>
#include <limits>

#include "cardilo/log/logger.h"

namespace cardilo::server {
namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Walks the parse events without building a document: only the top-level members are looked
// at, so deep or large bodies cost no memory beyond the body itself.
class IntRecordReader : public nlohmann::json_sax<JSON> {
 public:
  explicit IntRecordReader(std::span<const IntField> fields) : fields_(fields) {}

  std::optional<std::string> error;

  bool null() override { return Scalar("null"); }
  bool boolean(bool) override { return Scalar("bool"); }
  bool number_integer(number_integer_t value) override { return Integer(value, std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
      return Scalar("number " + std::to_string(value));
    return Integer(static_cast<std::int64_t>(value), std::to_string(value));
  }
  bool number_float(number_float_t, const string_t& text) override { return Scalar("number " + text); }
  bool string(string_t&) override { return Scalar("string"); }
  bool binary(binary_t&) override { return Scalar("binary"); }

  bool start_object(std::size_t) override {
    if (depth_ == 1) Mismatch("object");
    ++depth_;
    return !error;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ <= 1) Mismatch("array");
    ++depth_;
    return !error;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& key) override {
    if (depth_ == 1) current_ = Find(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = InvalidJSONError(e);
    return false;
  }

 private:
  const IntField* Find(std::string_view key) const {
    for (const IntField& field : fields_)
      if (field.key == key) return &field;
    for (const IntField& field : fields_)  // like the usual decoders: a differently cased key still fits
      if (EqualFold(field.key, key)) return &field;
    return nullptr;
  }

  bool Integer(std::int64_t value, const std::string& text) {
    if (depth_ == 0) return Mismatch("number " + text);
    if (depth_ == 1 && current_) *current_->value = value;
    return true;
  }

  bool Scalar(const std::string& kind) {
    // null is refused like any other non-integer, as a body and as a value: taken as "nothing
    // sent" it would silently set every setting to 0 (a count measurement turned into 60 s).
    if (depth_ == 0) return Mismatch(kind);
    if (depth_ == 1 && current_) {
      error = "json: cannot unmarshal " + kind + " into field \"" + std::string(current_->key) +
              "\" of type int64";
      return false;
    }
    return true;
  }

  bool Mismatch(const std::string& kind) {
    if (depth_ == 0) {
      error = "json: cannot unmarshal " + kind + " into a request object";
    } else if (current_) {
      error = "json: cannot unmarshal " + kind + " into field \"" + std::string(current_->key) +
              "\" of type int64";
    } else {
      return true;  // an unknown key may hold anything
    }
    return false;
  }

  std::span<const IntField> fields_;
  const IntField* current_ = nullptr;
  int depth_ = 0;
};

void AppendEscaped(std::string& out, std::string_view json) {
  out.reserve(out.size() + json.size() + 1);
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    switch (c) {
      case '<': out.append("\\u003c"); continue;
      case '>': out.append("\\u003e"); continue;
      case '&': out.append("\\u0026"); continue;
      default: break;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8.
    if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out.append(json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      i += 2;
      continue;
    }
    out.push_back(c);
  }
}

}  // namespace

bool KeyNames(std::string_view key, std::string_view field) { return key == field || EqualFold(key, field); }

JSON JSONError(std::string_view text) { return JSON{{"error", std::string(text)}}; }

std::string EncodeJSON(const JSON& value) {
  std::string out;
  // Outside strings these characters cannot occur, so escaping the dump byte by byte is exact.
  AppendEscaped(out, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  out.push_back('\n');
  return out;
}

void WriteJSON(const ExchangePtr& exchange, http::status status, const JSON& value) {
  Response& res = exchange->response();
  res.result(status);
  if (status != http::status::no_content) {
    res.set(http::field::content_type, "application/json; charset=UTF-8");
    res.body() = EncodeJSON(value);
  }
  exchange->Send();
}

std::optional<std::string> DecodeIntRecord(std::string_view body, std::span<const IntField> fields) {
  IntRecordReader reader(fields);
  bool ok = JSON::sax_parse(body, &reader, nlohmann::detail::input_format_t::json, true);
  if (reader.error) return reader.error;
  if (!ok) return std::string("invalid JSON");
  return std::nullopt;
}

std::string InvalidJSONError(const std::exception& parse_error) {
  std::string text = parse_error.what();
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  if (auto close = text.find("] "); text.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
    text = text.substr(close + 2);
  return "invalid JSON: " + text;
}

std::optional<std::string> ReadJSON(const ExchangePtr& exchange, std::span<const IntField> fields) {
  return ReadJSONBody(exchange, [fields](std::string_view body) { return DecodeIntRecord(body, fields); });
}

std::optional<std::string> ReadJSONBody(const ExchangePtr& exchange,
                                        const std::function<std::optional<std::string>(std::string_view)>& decode) {
  const std::string& body = exchange->request().body();
  if (body.size() > kMaxJSONBody) {
    std::string error = "http: request body too large";
    log::Default().Print("server: api: json: can't read request body: " + error);
    WriteJSON(exchange, http::status::bad_request, JSONError(error));
    return error;
  }
  if (auto error = decode(body)) {
    log::Default().Print("server: api: json: can't parse request body: " + *error);
    WriteJSON(exchange, http::status::bad_request, JSONError(*error));
    return error;
  }
  return std::nullopt;
}

}  // namespace cardilo::server
