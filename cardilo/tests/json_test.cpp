// JSON answers and request records.
#include <gtest/gtest.h>

#include "cardilo/server/api/json.h"

namespace cardilo::server {
namespace {

TEST(EncodeJSON, EscapesMarkupAndLineSeparatorsAndEndsWithLineFeed) {
  JSON value{{"error", "<a href=\"x\">&</a> \xE2\x80\xA8 \xE2\x80\xA9 \xC3\xA9"}};
  EXPECT_EQ(EncodeJSON(value),
            "{\"error\":\"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e \\u2028 \\u2029 \xC3\xA9\"}\n");
  // Keys stay in the order they were set.
  EXPECT_EQ(EncodeJSON(JSON{{"service_version", "1.5.0"}, {"library_version", ""}}),
            "{\"service_version\":\"1.5.0\",\"library_version\":\"\"}\n");
  // Text that is not UTF-8 still gives valid JSON.
  EXPECT_EQ(EncodeJSON(JSONError("bad \xff byte")), "{\"error\":\"bad \xEF\xBF\xBD byte\"}\n");
}

// One row of the table: the body, whether decoding should succeed, and the mode and count it
// should leave when it does.
struct DecodeCase {
  const char* body;
  bool ok;
  std::int64_t mode, count;
};

// The rows show that missing keys leave a field at zero and that key matching ignores case ("Mode"
// fills mode). With a duplicate key the last value wins, and unknown keys of any type, null
// included, are skipped. Only integer literals inside int64 are accepted, so 1.0, 1e2 and 2^63
// fail. A non-object top level, trailing data, a trailing comma or invalid UTF-8 also fails.
TEST(DecodeIntRecord, IntegersOnlyUnknownKeysIgnoredMissingKeysZero) {
  const DecodeCase cases[] = {
      {R"({"mode":1,"count":150})", true, 1, 150},
      {R"({})", true, 0, 0},
      {R"(null)", false, 0, 0},
      {R"({"mode":null,"count":3})", false, 0, 0},
      {R"({"other":null,"count":3})", true, 0, 3},
      {R"({"Mode":2})", true, 2, 0},
      {R"({"mode":2,"mode":3})", true, 3, 0},
      {R"({"other":{"mode":9},"list":[1.5,"x"],"count":-7})", true, 0, -7},
      {R"({"mode":-9223372036854775808})", true, INT64_MIN, 0},
      {R"({"mode":9223372036854775807})", true, INT64_MAX, 0},
      {R"({"mode":9223372036854775808})", false, 0, 0},
      {R"({"mode":1.5})", false, 0, 0},
      {R"({"mode":1.0})", false, 0, 0},
      {R"({"mode":1e2})", false, 0, 0},
      {R"({"mode":"1"})", false, 0, 0},
      {R"({"mode":true})", false, 0, 0},
      {R"({"mode":[1]})", false, 0, 0},
      {R"({"mode":{"a":1}})", false, 0, 0},
      {R"([])", false, 0, 0},
      {R"(5)", false, 0, 0},
      {R"("text")", false, 0, 0},
      {R"()", false, 0, 0},
      {R"({"mode":1}{})", false, 0, 0},
      {R"({"mode":1,})", false, 0, 0},
      {"{\"mode\":\"\xff\"}", false, 0, 0},
  };
  for (const auto& c : cases) {
    std::int64_t mode = 0, count = 0;
    const IntField fields[] = {{"mode", &mode}, {"count", &count}};
    auto error = DecodeIntRecord(c.body, fields);
    // The result is an optional message, empty on success, so !error is true exactly when decoding
    // worked.
    EXPECT_EQ(!error, c.ok) << c.body << " -> " << error.value_or("ok");
    if (c.ok) {
      EXPECT_EQ(mode, c.mode) << c.body;
      EXPECT_EQ(count, c.count) << c.body;
    } else {
      EXPECT_FALSE(error->empty());
    }
  }
}

// There are 200000 nested brackets under an ignored key, and mode must still be read after them,
// so skipping a value must not take a stack frame per level.
TEST(DecodeIntRecord, DeepNestingCostsNoStack) {
  std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') + ",\"mode\":4}";
  std::int64_t mode = 0;
  const IntField fields[] = {{"mode", &mode}};
  EXPECT_FALSE(DecodeIntRecord(deep, fields));
  EXPECT_EQ(mode, 4);
}

// The message must quote both the rejected value and the name of the field it was given for.
TEST(DecodeIntRecord, TypeErrorNamesTheField) {
  std::int64_t mode = 0;
  const IntField fields[] = {{"mode", &mode}};
  auto error = DecodeIntRecord(R"({"mode":1.5})", fields);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("1.5"), std::string::npos) << *error;
  EXPECT_NE(error->find("mode"), std::string::npos) << *error;
}

}  // namespace
}  // namespace cardilo::server
