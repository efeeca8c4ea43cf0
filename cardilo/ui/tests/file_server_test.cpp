/*
 * Checks ServeFiles against the packed fixture store: canonical redirects, content types, bodies
 * that reference the store's bytes, method handling, folder listings, 404 and 400 answers,
 * conditional requests, byte ranges and store faults. Serve builds an HTTP/1.1 request with the
 * given headers and method and answers it from FixtureStore. Field reads one header and yields
 * "(none)" when it is absent, so absence compares like any other value. Expected bodies come from
 * FixtureFile, which reads the same files from the source tree, and expected times come from the
 * store's own entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "cardilo/ui/file_server.h"
#include "cardilo/ui/http_date.h"
#include "fixture_store.h"

namespace cardilo::ui::testing {
namespace {

namespace http = boost::beast::http;

struct Header {
  http::field field;
  std::string value;
};

// Headers are applied in order with set, so a repeated field keeps only its last value.
Response Serve(std::string target, std::vector<Header> headers = {}, http::verb method = http::verb::get) {
  Request request = MakeRequest(method, std::move(target));
  for (const Header& header : headers) request.set(header.field, header.value);
  return ServeFiles(FixtureStore(), request);
}

std::string Field(const Response& response, http::field field) {
  const auto it = response.find(field);
  return it == response.end() ? std::string("(none)") : std::string(it->value());
}

TEST(StaticRules, RedirectsToTheCanonicalAddress) {
  // A target naming index.html redirects to its folder, a folder without a trailing slash gains
  // one, and a file with a trailing slash loses it through "../". Locations are relative and keep
  // the query string. The escape in a%26b.txt is decoded before lookup, and "&" is written back
  // unescaped.
  const struct {
    std::string target, location;
  } cases[] = {
      {"/index.html", "./"},
      {"/css/index.html", "./"},
      {"/index.html?x=1", "./?x=1"},
      {"/css", "css/"},
      {"/docs/sub", "sub/"},
      {"/docs/sub?page=2", "sub/?page=2"},
      {"/css/app.css/", "../app.css"},
      {"/docs/a%26b.txt/", "../a&b.txt"},
  };
  for (const auto& c : cases) {
    const Response response = Serve(c.target);
    EXPECT_EQ(response.result(), http::status::moved_permanently) << c.target;
    EXPECT_EQ(Field(response, http::field::location), c.location) << c.target;
    // Redirects carry no body.
    EXPECT_TRUE(response.body().empty()) << c.target;
  }
}

TEST(StaticRules, ServesFilesWithTheirContentTypes) {
  // The "/" target serves index.html. The last two cases check that a percent escape is decoded
  // and that "." and ".." segments are resolved before lookup.
  const struct {
    std::string target, file, type;
  } cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/css/app.css", "css/app.css", "text/css; charset=utf-8"},
      {"/js/app.js", "js/app.js", "text/javascript; charset=utf-8"},
      {"/img/icon.svg", "img/icon.svg", "image/svg+xml"},
      {"/img/heart.png", "img/heart.png", "image/png"},
      // No type for these extensions: recognised from the first bytes.
      {"/favicon.ico", "favicon.ico", "image/x-icon"},
      {"/js/app.js.map", "js/app.js.map", "text/plain; charset=utf-8"},
      {"/docs/data.bin", "docs/data.bin", "application/octet-stream"},
      {"/docs/a%26b.txt", "docs/a&b.txt", "text/plain; charset=utf-8"},
      {"/docs/./sub/../b.txt", "docs/b.txt", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const Response response = Serve(c.target);
    ASSERT_EQ(response.result(), http::status::ok) << c.target;
    EXPECT_EQ(Field(response, http::field::content_type), c.type) << c.target;
    EXPECT_EQ(response.body(), FixtureFile(c.file)) << c.target;
    // Content-Length must equal the body actually sent.
    EXPECT_EQ(Field(response, http::field::content_length), std::to_string(response.body().size())) << c.target;
    EXPECT_EQ(Field(response, http::field::accept_ranges), "bytes") << c.target;
    const auto modified = ParseHTTPDate(Field(response, http::field::last_modified));
    ASSERT_TRUE(modified) << c.target;
    // prepare gets "/index.html" for "/" because the store's "/" entry is the folder, and folders
    // carry modtime 0.
    EXPECT_EQ(*modified, FixtureStore().prepare(c.target == "/" ? "/index.html" : "/" + c.file).entry->modtime);
  }
}

// A file is unpacked once and then answered from the store's own memory: the body of every
// answer refers to those bytes instead of holding a copy.
TEST(StaticRules, FileBodiesReferToTheStoresBytes) {
  const store::Bytes stored = FixtureStore().FSByte(false, "/docs/data.bin");
  ASSERT_FALSE(stored.error);
  const auto* bytes = reinterpret_cast<const char*>(stored.data.data());
  // Two requests: the first unpacks the file, and the second must still point at the same address.
  for (int request = 0; request < 2; ++request) {
    const Response whole = Serve("/docs/data.bin");
    ASSERT_EQ(whole.result(), http::status::ok);
    EXPECT_TRUE(whole.body().borrowed());
    EXPECT_EQ(whole.body().data(), bytes);
    EXPECT_EQ(whole.body().size(), stored.data.size());
  }
  const Response part = Serve("/docs/data.bin", {{http::field::range, "bytes=100-199"}});
  ASSERT_EQ(part.result(), http::status::partial_content);
  // A range answer points into the same bytes, offset by the range start: bytes=100-199 starts at
  // byte 100 and is 100 bytes long.
  EXPECT_EQ(part.body().data(), bytes + 100);
  EXPECT_EQ(part.body().size(), 100u);
}

TEST(StaticRules, AnyMethodIsServedAndHeadHasNoBody) {
  // POST is answered like GET.
  const Response post = Serve("/css/app.css", {}, http::verb::post);
  EXPECT_EQ(post.result(), http::status::ok);
  EXPECT_EQ(post.body(), FixtureFile("css/app.css"));

  const Response head = Serve("/docs/data.bin", {}, http::verb::head);
  EXPECT_EQ(head.result(), http::status::ok);
  EXPECT_TRUE(head.body().empty());
  // HEAD reports the full length of data.bin, 70000 bytes, in Content-Length while sending no
  // body.
  EXPECT_EQ(Field(head, http::field::content_length), "70000");
}

TEST(StaticRules, ListsFoldersWithoutAnIndexPage) {
  const Response docs = Serve("/docs/");
  ASSERT_EQ(docs.result(), http::status::ok);
  EXPECT_EQ(Field(docs, http::field::content_type), "text/html; charset=utf-8");
  EXPECT_EQ(Field(docs, http::field::last_modified), "(none)") << "folders carry no time";
  // Entries come in name order and folders end in "/". The link text is HTML-escaped, but the href
  // is only path-escaped, so "&" stays raw there.
  EXPECT_EQ(docs.body(),
            "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
            "<a href=\"a&b.txt\">a&amp;b.txt</a>\n"
            "<a href=\"b.txt\">b.txt</a>\n"
            "<a href=\"data.bin\">data.bin</a>\n"
            "<a href=\"sub/\">sub/</a>\n"
            "</pre>\n");
  const Response css = Serve("/css/");
  ASSERT_EQ(css.result(), http::status::ok);
  // Only these two consecutive lines are matched; other entries may surround them.
  EXPECT_NE(css.body().find("<a href=\"app.css\">app.css</a>\n<a href=\"vendor.css\">vendor.css</a>\n"), std::string::npos);
}

TEST(StaticRules, UnknownPathsAreNotFound) {
  // DELETE shows that the method does not change lookup. The last target puts a file name in the
  // middle of a path, which is not found rather than redirected.
  for (std::string target : {"/nothing", "/css/missing.css", "/api/v1/cardilo", "/docs/sub/deep.txt/x"}) {
    const Response response = Serve(target, {}, http::verb::delete_);
    EXPECT_EQ(response.result(), http::status::not_found) << target;
    EXPECT_EQ(response.body(), "404 page not found\n");
    EXPECT_EQ(Field(response, http::field::content_type), "text/plain; charset=utf-8");
  }
  // A malformed percent escape is a bad request, not a missing file.
  EXPECT_EQ(Serve("/%zz").result(), http::status::bad_request);
}

TEST(StaticRules, ConditionalRequests) {
  const std::int64_t modtime = FixtureStore().prepare("/js/app.js").entry->modtime;
  const std::string same = FormatHTTPDate(modtime);
  // An If-Modified-Since at or after the file time gives 304, an earlier one gives 200, and an
  // unparseable date is ignored. That header applies only to GET and HEAD. When If-None-Match is
  // present and does not match, the time is not used. An earlier If-Unmodified-Since, or an
  // If-Match tag the file does not match, gives 412.
  const struct {
    std::string name;
    std::vector<Header> headers;
    http::verb method;
    http::status status;
  } cases[] = {
      {"same time", {{http::field::if_modified_since, same}}, http::verb::get, http::status::not_modified},
      {"later time", {{http::field::if_modified_since, FormatHTTPDate(modtime + 3600)}}, http::verb::get, http::status::not_modified},
      {"earlier time", {{http::field::if_modified_since, FormatHTTPDate(modtime - 1)}}, http::verb::get, http::status::ok},
      {"unreadable time", {{http::field::if_modified_since, "yesterday"}}, http::verb::get, http::status::ok},
      {"only for GET and HEAD", {{http::field::if_modified_since, same}}, http::verb::post, http::status::ok},
      {"HEAD", {{http::field::if_modified_since, same}}, http::verb::head, http::status::not_modified},
      {"if-none-match star", {{http::field::if_none_match, "*"}}, http::verb::get, http::status::not_modified},
      {"if-none-match tag wins over the time", {{http::field::if_none_match, "\"abc\""}, {http::field::if_modified_since, same}}, http::verb::get, http::status::ok},
      {"if-unmodified-since earlier", {{http::field::if_unmodified_since, FormatHTTPDate(modtime - 1)}}, http::verb::get, http::status::precondition_failed},
      {"if-unmodified-since same", {{http::field::if_unmodified_since, same}}, http::verb::get, http::status::ok},
      {"if-match tag", {{http::field::if_match, "\"abc\""}}, http::verb::get, http::status::precondition_failed},
  };
  for (const auto& c : cases) {
    const Response response = Serve("/js/app.js", c.headers, c.method);
    EXPECT_EQ(response.result(), c.status) << c.name;
    if (c.status == http::status::not_modified) {
      EXPECT_TRUE(response.body().empty()) << c.name;
      // A 304 drops Content-Type but keeps Last-Modified.
      EXPECT_EQ(Field(response, http::field::content_type), "(none)") << c.name;
      EXPECT_EQ(Field(response, http::field::last_modified), same) << c.name;
    }
  }
  // The page served for "/" answers the same way.
  EXPECT_EQ(Serve("/", {{http::field::if_modified_since, FormatHTTPDate(FixtureStore().prepare("/index.html").entry->modtime)}})
                .result(),
            http::status::not_modified);
}

TEST(StaticRules, ByteRanges) {
  const std::string data = FixtureFile("docs/data.bin");
  const std::string size = std::to_string(data.size());
  const struct {
    std::string range;
    http::status status;
    std::string contentRange;
    std::string body;
  } cases[] = {
      {"bytes=0-4", http::status::partial_content, "bytes 0-4/" + size, data.substr(0, 5)},
      {"bytes=69990-", http::status::partial_content, "bytes 69990-69999/" + size, data.substr(69990)},
      {"bytes=-3", http::status::partial_content, "bytes 69997-69999/" + size, data.substr(69997)},
      {"bytes=69999-99999", http::status::partial_content, "bytes 69999-69999/" + size, data.substr(69999)},
      {"bytes=-999999", http::status::partial_content, "bytes 0-69999/" + size, data},
      {"bytes=70000-", http::status::range_not_satisfiable, "bytes */" + size, "invalid range: failed to overlap\n"},
      {"bytes=5-2", http::status::range_not_satisfiable, "(none)", "invalid range\n"},
      {"lines=1-2", http::status::range_not_satisfiable, "(none)", "invalid range\n"},
      {"bytes=x-", http::status::range_not_satisfiable, "(none)", "invalid range\n"},
      {"bytes=0-,0-", http::status::ok, "(none)", data},
  };
  for (const auto& c : cases) {
    const Response response = Serve("/docs/data.bin", {{http::field::range, c.range}});
    EXPECT_EQ(response.result(), c.status) << c.range;
    EXPECT_EQ(Field(response, http::field::content_range), c.contentRange) << c.range;
    EXPECT_TRUE(response.body() == c.body) << c.range;
  }

  // app.css is 20 bytes. Two ranges give a multipart body with one part per range, each with its
  // own Content-Range and the file's type, closed by the boundary followed by "--".
  const Response parts = Serve("/css/app.css", {{http::field::range, "bytes=0-3, 5-5"}});
  ASSERT_EQ(parts.result(), http::status::partial_content);
  const std::string type = Field(parts, http::field::content_type);
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
  const std::string boundary = type.substr(prefix.size());
  EXPECT_EQ(parts.body(), "--" + boundary + "\r\nContent-Range: bytes 0-3/20\r\nContent-Type: text/css; charset=utf-8\r\n\r\nbody" +
                              "\r\n--" + boundary + "\r\nContent-Range: bytes 5-5/20\r\nContent-Type: text/css; charset=utf-8\r\n\r\n{" +
                              "\r\n--" + boundary + "--\r\n");

  const std::int64_t modtime = FixtureStore().prepare("/docs/data.bin").entry->modtime;
  // If-Range equal to the file time keeps the range. An older date gets the whole file with 200.
  const Response current = Serve("/docs/data.bin", {{http::field::range, "bytes=0-0"}, {http::field::if_range, FormatHTTPDate(modtime)}});
  EXPECT_EQ(current.result(), http::status::partial_content);
  const Response stale = Serve("/docs/data.bin", {{http::field::range, "bytes=0-0"}, {http::field::if_range, FormatHTTPDate(modtime - 60)}});
  EXPECT_EQ(stale.result(), http::status::ok);
  EXPECT_EQ(stale.body().size(), data.size());
}

}  // namespace
}  // namespace cardilo::ui::testing

namespace cardilo::ui::testing {
namespace {

// The broken file holds packed text that cannot be unpacked, and the root has no listing. The
// broken file answers 500 on both attempts, and the listing answers 500 with its own message. The
// good file in the same store is still served, so a fault affects only the request that reaches
// it.
TEST(StaticRules, StoreFaultsAreInternalErrorsOfThatRequestOnly) {
  const std::string good = "\n" "H4sIAAAAAAACA8tIzcnJBwCGphA2BQAAAA==" "\n";  // "hello"
  const store::EntrySpec entries[] = {
      {"/", "", 0, 0, "root", true, "/"},
      {"/broken.js", "\nH4sI!!!!\n", 5, 1665142294, "root/broken.js", false, "broken.js"},
      {"/good.txt", good, 5, 1665142294, "root/good.txt", false, "good.txt"},
  };
  const store::Store faulty(entries, {});  // no listing known for "root"
  // Answers each target with a GET from the faulty store.
  const auto serve = [&](std::string target) { return ServeFiles(faulty, MakeRequest(http::verb::get, std::move(target))); };
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Response broken = serve("/broken.js");
    EXPECT_EQ(broken.result(), http::status::internal_server_error);
    EXPECT_EQ(broken.body(), "500 Internal Server Error\n");
  }
  const Response listing = serve("/");
  EXPECT_EQ(listing.result(), http::status::internal_server_error);
  EXPECT_EQ(listing.body(), "Error reading directory\n");
  const Response good_file = serve("/good.txt");
  EXPECT_EQ(good_file.result(), http::status::ok);
  EXPECT_EQ(good_file.body(), "hello");
}

}  // namespace
}  // namespace cardilo::ui::testing
