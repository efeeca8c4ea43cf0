/*
 * Wraps the file server with a Cache-Control policy and, for the root page, an entity tag hashed
 * from the stored index.html. A matching If-None-Match for the page is answered with 304 before
 * the file server is reached. HasContentHash decides which found files get the long immutable
 * policy; all other answers, errors included, get revalidation. EntityTag and NamesTag serve only
 * the page.
 */
#include "cardilo/ui/cache_policy.h"

#include <cstdint>
#include <string>

#include "cardilo/store/file.h"
#include "cardilo/ui/file_server.h"

namespace cardilo::ui {
namespace {

namespace http = boost::beast::http;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string_view PathOf(const Request& request) {
  std::string_view target(request.target().data(), request.target().size());
  // The query is cut off, so "/?x=1" still counts as the root.
  return target.substr(0, target.find('?'));
}

bool EndsWithSlash(std::string_view path) { return !path.empty() && path.back() == '/'; }

// 64-bit FNV-1a of the page's bytes, as a quoted entity tag.
std::string EntityTag(std::span<const std::uint8_t> data) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::uint8_t byte : data) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "\"";
  // Sixteen nibbles, highest first, so every tag is sixteen hex digits between quotes.
  for (int shift = 60; shift >= 0; shift -= 4) tag.push_back(kHex[(hash >> shift) & 0xF]);
  return tag + "\"";
}

// Whether an If-None-Match list names `tag` (weak comparison, as the header asks for).
bool NamesTag(std::string_view list, std::string_view tag) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // The weak prefix is dropped so W/"abc" matches "abc"; a "*" item matches any tag.
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == tag || item == "*") return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

bool HasContentHash(std::string_view path) {
  // When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is taken
  // as the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    // For "app.c7dff060.js" the dot at 3 needs a dot at 12 and eight lowercase hex digits between;
    // a dot too close to the end is skipped.
    if (dot + 10 > name.size() || name[dot + 9] != '.') continue;
    bool hex = true;
    for (std::size_t i = dot + 1; i < dot + 9; ++i) hex = hex && IsHex(name[i]);
    if (hex) return true;
  }
  return false;
}

Response ServeWithCachePolicy(const store::Store& store, const Request& request) {
  const std::string path = store::CleanPath(PathOf(request));
  // Both the cleaned path must be the root and the raw path must end with '/' for the request to
  // count as the page.
  const bool page = path == "/" && EndsWithSlash(PathOf(request));
  const bool getOrHead = request.method() == http::verb::get || request.method() == http::verb::head;

  std::string tag;
  if (page) {
    // The page is hashed on every root request. If index.html fails to open, no tag is made and
    // the request goes to ServeFiles without one.
    if (store::Opened index = store.Open("/index.html"); !index.error) tag = EntityTag(index.file->Rest());
  }
  // Only GET and HEAD are answered here; other methods go on to ServeFiles.
  if (!tag.empty() && getOrHead) {
    const auto ifNoneMatch = request.find(http::field::if_none_match);
    if (ifNoneMatch != request.end() &&
        NamesTag(std::string_view(ifNoneMatch->value().data(), ifNoneMatch->value().size()), tag)) {
      Response response{http::status::not_modified, request.version()};
      response.set(http::field::etag, tag);
      response.set(http::field::cache_control, kRevalidate);
      return response;
    }
  }

  Response response = ServeFiles(store, request);
  // A 304 counts as found, so a revalidated hashed file keeps the immutable policy.
  const bool found = response.result() == http::status::ok || response.result() == http::status::partial_content ||
                     response.result() == http::status::not_modified;
  response.set(http::field::cache_control, found && !page && HasContentHash(path) ? kImmutable : kRevalidate);
  // Only a full 200 carries the tag; 206 and 304 answers from ServeFiles do not.
  if (!tag.empty() && response.result() == http::status::ok) response.set(http::field::etag, tag);
  return response;
}

}  // namespace cardilo::ui
