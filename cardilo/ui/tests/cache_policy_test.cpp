// The web UI's cache policy over the real page store: the page is asked for again on every load
// and recognised by its bytes; hashed files are kept; everything else is revalidated.
#include <gtest/gtest.h>

#include <string>

#include "cardilo/ui/cache_policy.h"
#include "cardilo/ui/http_date.h"
#include "cardilo/ui/static_store.h"
#include "fixture_store.h"

namespace cardilo::ui::testing {
namespace {

namespace http = boost::beast::http;

std::string Field(const Response& response, http::field field) {
  const auto it = response.find(field);
  return it == response.end() ? std::string("(none)") : std::string(it->value());
}

Response Get(std::string target, http::field field = http::field::unknown, std::string value = {}) {
  Request request = MakeRequest(http::verb::get, std::move(target));
  if (field != http::field::unknown) request.set(field, value);
  return ServeStatic(request);
}

TEST(CachePolicy, ContentHashInTheName) {
  for (const char* name : {"/js/app.c7dff060.js", "/js/app.c7dff060.js.map", "/img/heart_red.195ab752.png", "a.00000000.b"})
    EXPECT_TRUE(HasContentHash(name)) << name;
  for (const char* name : {"/favicon.ico", "/index.html", "/", "/js/", "/js/app.c7dff06.js", "/js/app.C7DFF060.js",
                           "/js/app.c7dff060", "/x.c7dff060.y/app.js", "/js/app-c7dff060.js"})
    EXPECT_FALSE(HasContentHash(name)) << name;
}

TEST(CachePolicy, ThePageIsRevalidatedByItsEntityTag) {
  const Response page = Get("/");
  ASSERT_EQ(page.result(), http::status::ok);
  EXPECT_EQ(Field(page, http::field::cache_control), "no-cache");
  const std::string tag = Field(page, http::field::etag);
  ASSERT_EQ(tag.size(), 18u) << tag;
  EXPECT_EQ(Get("/?kiosk=1")[http::field::etag], tag);

  // The same page: not modified, with the same policy.
  for (const std::string& list : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
    const Response same = Get("/", http::field::if_none_match, list);
    EXPECT_EQ(same.result(), http::status::not_modified) << list;
    EXPECT_EQ(Field(same, http::field::cache_control), "no-cache") << list;
    EXPECT_EQ(Field(same, http::field::etag), tag) << list;
    EXPECT_TRUE(same.body().empty());
  }
  // A browser that holds another version of the page gets this one, even when its copy is newer
  // (a program put back to an older release).
  Request other = MakeRequest(http::verb::get, "/");
  other.set(http::field::if_none_match, "\"0123456789abcdef\"");
  other.set(http::field::if_modified_since, FormatHTTPDate(4102444800));  // 2100
  const Response fresh = ServeStatic(other);
  EXPECT_EQ(fresh.result(), http::status::ok);
  EXPECT_EQ(fresh.body().size(), page.body().size());
  EXPECT_EQ(Field(fresh, http::field::cache_control), "no-cache");
}

TEST(CachePolicy, HashedFilesAreKeptAndTheRestRevalidated) {
  const auto* top = StaticStore().Dir("ui/dist");
  ASSERT_NE(top, nullptr);
  int hashed = 0;
  for (const store::_escFile* dir : *top) {
    if (!dir->isDir) continue;
    for (const store::_escFile* file : *StaticStore().Dir(dir->local)) {
      const std::string path = "/" + dir->Name() + "/" + file->Name();
      const Response answer = Get(path);
      EXPECT_EQ(answer.result(), http::status::ok) << path;
      EXPECT_EQ(Field(answer, http::field::cache_control), "public, max-age=31536000, immutable") << path;
      EXPECT_EQ(Field(answer, http::field::etag), "(none)") << path;
      ++hashed;
    }
  }
  EXPECT_GE(hashed, 10);
  const struct {
    std::string target;
    http::status status;
  } revalidated[] = {
      {"/favicon.ico", http::status::ok},
      {"/js/", http::status::ok},  // a listing
      {"/index.html", http::status::moved_permanently},
      {"/js/app.00000000.js", http::status::not_found},  // a file of another version
  };
  for (const auto& c : revalidated) {
    const Response answer = Get(c.target);
    EXPECT_EQ(answer.result(), c.status) << c.target;
    EXPECT_EQ(Field(answer, http::field::cache_control), "no-cache") << c.target;
  }
}

}  // namespace
}  // namespace cardilo::ui::testing
