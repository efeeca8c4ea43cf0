/*
 * Unit tests for the pieces the file server builds on: HTTP date formatting and parsing, Range
 * header resolution against a size, content types by extension and by first bytes, and path
 * escaping.
 */
#include <gtest/gtest.h>

#include "cardilo/ui/byte_ranges.h"
#include "cardilo/ui/content_type.h"
#include "cardilo/ui/file_server.h"
#include "cardilo/ui/http_date.h"

namespace cardilo::ui {
namespace {

TEST(HTTPDate, FormatsAndParsesTheThreeForms) {
  EXPECT_EQ(FormatHTTPDate(1665142294), "Fri, 07 Oct 2022 11:31:34 GMT");
  // Time 0 must come out as the epoch, with every field zero-padded.
  EXPECT_EQ(FormatHTTPDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  // The same instant in all three forms parses to one value. A zone other than GMT, an impossible
  // day, hour 25, empty text and trailing text all fail.
  const struct {
    std::string_view text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"Fri, 07 Oct 2022 11:31:34 GMT", 1665142294},
      {"Friday, 07-Oct-22 11:31:34 GMT", 1665142294},
      {"Fri Oct  7 11:31:34 2022", 1665142294},
      {"Fri, 07 Oct 2022 11:31:34 UTC", std::nullopt},
      {"Fri, 31 Feb 2022 11:31:34 GMT", std::nullopt},
      {"Fri, 07 Oct 2022 25:31:34 GMT", std::nullopt},
      {"", std::nullopt},
      {"Fri, 07 Oct 2022 11:31:34 GMT trailing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHTTPDate(c.text), c.seconds) << c.text;
}

TEST(ByteRanges, ResolvesAgainstTheSize) {
  using Outcome = RangeParse::Outcome;
  // Ranges resolve to start and length: 2-3 is two bytes from 2, and 8- on size 10 is the last
  // two. An empty header or a bare "bytes=" means the whole file. Ranges that start at or past the
  // end are dropped, and if none remain the outcome is NoOverlap. A number too large to hold is
  // Invalid.
  const struct {
    std::string_view header;
    std::int64_t size;
    Outcome outcome;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // start, length
  } cases[] = {
      {"", 10, Outcome::Whole, {}},
      {"bytes=", 10, Outcome::Whole, {}},
      {"bytes=0-0", 10, Outcome::Ranges, {{0, 1}}},
      {"bytes= 2-3 , 8-", 10, Outcome::Ranges, {{2, 2}, {8, 2}}},
      {"bytes=-0", 10, Outcome::NoOverlap, {}},
      {"bytes=10-", 10, Outcome::NoOverlap, {}},
      {"bytes=10-,2-2", 10, Outcome::Ranges, {{2, 1}}},
      {"bytes=0-", 0, Outcome::NoOverlap, {}},
      {"bytes=-", 10, Outcome::Invalid, {}},
      {"bytes=+1-2", 10, Outcome::Invalid, {}},
      {"bytes=1", 10, Outcome::Invalid, {}},
      {"bytes=99999999999999999999-", 10, Outcome::Invalid, {}},
  };
  for (const auto& c : cases) {
    const RangeParse parsed = ParseRange(c.header, c.size);
    EXPECT_EQ(parsed.outcome, c.outcome) << c.header;
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const ByteRange& r : parsed.ranges) got.emplace_back(r.start, r.length);
    EXPECT_EQ(got, c.ranges) << c.header;
  }
}

TEST(ContentType, ExtensionFirstThenFirstBytes) {
  // Extensions match case-insensitively and only in the last path component. favicon.ico has no
  // mapping, so the result is empty.
  EXPECT_EQ(ContentTypeByExtension("/a/b/APP.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ContentTypeByExtension("dir.css/file"), "");
  EXPECT_EQ(ContentTypeByExtension("favicon.ico"), "");
  const auto sniff = [](std::string_view bytes) {
    return SniffContentType({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  };
  // Leading spaces are skipped before the HTML marker. JSON and empty input count as plain text,
  // while a control byte marks the data as binary.
  EXPECT_EQ(sniff("  <!DOCTYPE html><html>"), "text/html; charset=utf-8");
  EXPECT_EQ(sniff("<?xml version=\"1.0\"?>"), "text/xml; charset=utf-8");
  EXPECT_EQ(sniff(std::string_view("\x00\x00\x01\x00\x01\x00", 6)), "image/x-icon");
  EXPECT_EQ(sniff("\x89PNG\x0D\x0A\x1A\x0A...."), "image/png");
  EXPECT_EQ(sniff("wOF2...."), "font/woff2");
  EXPECT_EQ(sniff("{\"version\":3}"), "text/plain; charset=utf-8");
  EXPECT_EQ(sniff(""), "text/plain; charset=utf-8");
  EXPECT_EQ(sniff(std::string_view("ab\x01", 3)), "application/octet-stream");
}

TEST(EscapePath, KeepsHeadersAndLinksSafe) {
  // Space, CR, LF, quote, "?", "#" and "%" are escaped, while "/" and "." stay, so relative links
  // keep their shape.
  EXPECT_EQ(EscapePath("a b/c\r\nd\"e?#%.txt"), "a%20b/c%0D%0Ad%22e%3F%23%25.txt");
  EXPECT_EQ(EscapePath("./app.c811627b.css"), "./app.c811627b.css");
}

}  // namespace
}  // namespace cardilo::ui
