/*
 * Serves files and directories from a store over HTTP. ServeFiles decodes the target, redirects to
 * the slash form that fits the entry, swaps a directory for its index.html when one opens, and
 * hands off to ListDirectory or ServeContent. ServeContent checks the conditional headers in a
 * fixed order (If-Match or If-Unmodified-Since, then If-None-Match or If-Modified-Since, then
 * If-Range), picks a type, resolves Range and builds a whole, single-part or multipart body.
 * Entity tags are never produced here, so tag conditions can match only "*". Finish sets the
 * length of every content answer and empties the body for HEAD.
 */
#include "cardilo/ui/file_server.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "cardilo/store/file.h"
#include "cardilo/ui/byte_ranges.h"
#include "cardilo/ui/content_type.h"
#include "cardilo/ui/http_date.h"

namespace cardilo::ui {
namespace {

namespace http = boost::beast::http;

// None means the header is absent or unusable, which lets the next check in ServeContent decide.
enum class Condition { None, True, False };

struct Target {
  std::string path;   // percent-decoded, starts with "/"
  std::string query;  // raw, without "?"
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Target> SplitTarget(std::string_view target) {
  // An absolute-form target carries the scheme and authority before the path.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.substr(0, scheme.size()) == scheme) {
      target.remove_prefix(scheme.size());
      const auto slash = target.find_first_of("/?");
      // An absolute target with a host and no path leaves an empty target, which becomes "/"
      // below.
      target = slash == std::string_view::npos ? std::string_view{} : target.substr(slash);
    }
  }
  Target result;
  const auto question = target.find('?');
  if (question != std::string_view::npos) {
    result.query = std::string(target.substr(question + 1));
    target = target.substr(0, question);
  }
  result.path.reserve(target.size() + 1);
  // The path always starts with '/' and is never empty, which ServeFiles relies on when it reads
  // upath.back().
  if (target.empty() || target.front() != '/') result.path.push_back('/');
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      result.path.push_back(target[i]);
      continue;
    }
    // A '%' needs two more characters: "%4" or a trailing "%" yields nullopt, and ServeFiles
    // answers 400.
    if (i + 2 >= target.size()) return std::nullopt;
    const int high = HexValue(target[i + 1]);
    const int low = HexValue(target[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // The decoded byte can be any value, NUL included.
    result.path.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return result;
}

std::string EscapeHTML(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Quotes become numeric references as well, so the result can sit inside quoted attribute
      // values.
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

Response TextAnswer(const Request& request, http::status status, std::string_view text) {
  Response response{status, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  // Marks error text so browsers show it as plain text rather than guessing a type.
  response.set("X-Content-Type-Options", "nosniff");
  response.body() = std::string(text) + "\n";
  response.prepare_payload();
  return response;
}

Response ErrorAnswer(const Request& request, const store::Error& error) {
  // Only a not-exist error maps to 404. Every other store error becomes a 500 with no detail.
  if (error.isNotExist()) return TextAnswer(request, http::status::not_found, "404 page not found");
  return TextAnswer(request, http::status::internal_server_error, "500 Internal Server Error");
}

Response Redirect(const Request& request, std::string_view location, const std::string& query) {
  Response response{http::status::moved_permanently, request.version()};
  // The location is escaped. The query is appended raw, as it was never decoded.
  std::string value = EscapePath(location);
  if (!query.empty()) value += "?" + query;
  response.set(http::field::location, value);
  response.prepare_payload();
  return response;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsGetOrHead(const Request& request) {
  return request.method() == http::verb::get || request.method() == http::verb::head;
}

std::string_view Header(const Request& request, http::field field) {
  const auto it = request.find(field);
  return it == request.end() ? std::string_view{} : std::string_view(it->value().data(), it->value().size());
}

// Entity tags are never sent, so a list matches only through "*".
bool ListHasStar(std::string_view list) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item == "*") return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

Condition IfMatch(const Request& request) {
  const auto header = Header(request, http::field::if_match);
  if (header.empty()) return Condition::None;
  return ListHasStar(header) ? Condition::True : Condition::False;
}

Condition IfUnmodifiedSince(const Request& request, std::int64_t modtime) {
  const auto header = Header(request, http::field::if_unmodified_since);
  // A modtime of 0 is taken as unknown and turns the date conditions off.
  if (header.empty() || modtime == 0) return Condition::None;
  const auto since = ParseHTTPDate(header);
  if (!since) return Condition::None;
  // A file modified exactly at the given date still passes.
  return modtime <= *since ? Condition::True : Condition::False;
}

Condition IfNoneMatch(const Request& request) {
  const auto header = Header(request, http::field::if_none_match);
  if (header.empty()) return Condition::None;
  // "*" fails for any file that opened, and ServeContent is only reached for those.
  return ListHasStar(header) ? Condition::False : Condition::True;
}

// False means "not modified".
Condition IfModifiedSince(const Request& request, std::int64_t modtime) {
  if (!IsGetOrHead(request)) return Condition::None;
  const auto header = Header(request, http::field::if_modified_since);
  if (header.empty() || modtime == 0) return Condition::None;
  const auto since = ParseHTTPDate(header);
  if (!since) return Condition::None;
  // A modtime equal to or before the date means not modified.
  return modtime <= *since ? Condition::False : Condition::True;
}

Condition IfRange(const Request& request, std::int64_t modtime) {
  if (!IsGetOrHead(request)) return Condition::None;
  const auto header = Header(request, http::field::if_range);
  if (header.empty()) return Condition::None;
  // No entity tag is ever current here, so a tag in If-Range discards the Range and the whole file
  // is sent.
  if (header.front() == '"' || header.substr(0, 2) == "W/") return Condition::False;  // no entity tags here
  if (modtime == 0) return Condition::False;
  const auto date = ParseHTTPDate(header);
  // Only an exact date match keeps the Range; any other date, or one that fails to parse, sends
  // the whole file.
  return date && *date == modtime ? Condition::True : Condition::False;
}

Response NotModified(const Request& request, std::int64_t modtime) {
  Response response{http::status::not_modified, request.version()};
  // A 304 has no body, so no payload is prepared.
  if (modtime != 0) response.set(http::field::last_modified, FormatHTTPDate(modtime));
  return response;
}

Response PreconditionFailed(const Request& request, std::int64_t modtime) {
  Response response{http::status::precondition_failed, request.version()};
  if (modtime != 0) response.set(http::field::last_modified, FormatHTTPDate(modtime));
  response.prepare_payload();
  return response;
}

// Sets the length and, for HEAD, leaves the body out while keeping the length of the full answer.
Response Finish(const Request& request, Response response) {
  // The length is taken before the body is cleared, so HEAD reports the size the GET would have
  // had.
  const auto length = response.body().size();
  if (request.method() == http::verb::head) {
    response.body().clear();
    response.content_length(length);
  } else {
    response.prepare_payload();
  }
  return response;
}

std::string Boundary() {
  // Each call draws from a fresh random_device. Thirty bytes give a sixty-hex-digit boundary.
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  for (int i = 0; i < 30; ++i) {
    const unsigned byte = random() & 0xFF;
    boundary.push_back(kHex[byte >> 4]);
    boundary.push_back(kHex[byte & 0xF]);
  }
  return boundary;
}

Response ServeContent(const Request& request, const store::FileInfo& info, std::span<const std::uint8_t> data) {
  const std::int64_t modtime = info.modtime;
  const std::int64_t size = static_cast<std::int64_t>(data.size());

  Condition condition = IfMatch(request);
  // If-Unmodified-Since is consulted only when If-Match is absent.
  if (condition == Condition::None) condition = IfUnmodifiedSince(request, modtime);
  if (condition == Condition::False) return PreconditionFailed(request, modtime);
  // If-None-Match "*" gives 304 for GET and HEAD and 412 for other methods. Without the header,
  // If-Modified-Since decides, for GET and HEAD only.
  switch (IfNoneMatch(request)) {
    case Condition::False:
      if (IsGetOrHead(request)) return NotModified(request, modtime);
      return PreconditionFailed(request, modtime);
    case Condition::None:
      if (IfModifiedSince(request, modtime) == Condition::False) return NotModified(request, modtime);
      break;
    case Condition::True:
      break;
  }
  std::string_view rangeHeader = Header(request, http::field::range);
  // A failed If-Range drops the Range header, so the whole file goes out with 200.
  if (!rangeHeader.empty() && IfRange(request, modtime) == Condition::False) rangeHeader = {};

  std::string_view type = ContentTypeByExtension(info.name);
  // Sniffing runs only when the extension is not in the table.
  if (type.empty()) type = SniffContentType(data);

  // A part of the file, in the store's own memory.
  const auto bytes = [&](std::int64_t start, std::int64_t length) {
    // Offsets come from ParseRange, which keeps each start plus length within the data's size.
    return std::string_view(reinterpret_cast<const char*>(data.data()) + start, static_cast<std::size_t>(length));
  };

  // An empty header parses as Whole with no ranges.
  RangeParse ranges = ParseRange(rangeHeader, size);
  if (ranges.outcome == RangeParse::Outcome::Invalid) {
    return TextAnswer(request, http::status::range_not_satisfiable, "invalid range");
  }
  if (ranges.outcome == RangeParse::Outcome::NoOverlap) {
    Response response = TextAnswer(request, http::status::range_not_satisfiable, "invalid range: failed to overlap");
    response.set(http::field::content_range, "bytes */" + std::to_string(size));
    return response;
  }
  // Ranges that add up to more than the file are answered with the whole file.
  std::int64_t total = 0;
  for (const ByteRange& range : ranges.ranges) total += range.length;
  // With size 100, "bytes=0-99,0-99" adds up to 200, so the whole file is sent with 200.
  // Overlapping ranges that add up to no more than the size are kept.
  if (total > size) ranges.ranges.clear();

  Response response{http::status::ok, request.version()};
  if (modtime != 0) response.set(http::field::last_modified, FormatHTTPDate(modtime));
  response.set(http::field::accept_ranges, "bytes");
  // One range gives a plain 206 whose Content-Range and type describe that part.
  if (ranges.ranges.size() == 1) {
    const ByteRange& range = ranges.ranges.front();
    response.result(http::status::partial_content);
    response.set(http::field::content_range, range.ContentRange(size));
    response.set(http::field::content_type, std::string(type));
    response.body() = server::BodyBytes::View(bytes(range.start, range.length));
  } else if (ranges.ranges.size() > 1) {
    const std::string boundary = Boundary();
    std::string body;
    for (std::size_t i = 0; i < ranges.ranges.size(); ++i) {
      const ByteRange& range = ranges.ranges[i];
      // The first delimiter has no leading CRLF; later ones begin with the CRLF that ends the
      // previous part.
      body += i == 0 ? "--" : "\r\n--";
      body += boundary + "\r\n";
      body += "Content-Range: " + range.ContentRange(size) + "\r\n";
      body += "Content-Type: " + std::string(type) + "\r\n\r\n";
      body += bytes(range.start, range.length);
    }
    // The closing delimiter carries the trailing "--".
    body += "\r\n--" + boundary + "--\r\n";
    response.result(http::status::partial_content);
    response.set(http::field::content_type, "multipart/byteranges; boundary=" + boundary);
    response.body() = std::move(body);
  } else {
    // With no ranges the whole file goes out with 200.
    response.set(http::field::content_type, std::string(type));
    response.body() = server::BodyBytes::View(bytes(0, size));
  }
  return Finish(request, std::move(response));
}

Response ListDirectory(const Request& request, const store::File& directory) {
  const store::FileInfo info = directory.Stat();
  // If-Modified-Since is the only condition that applies to listings.
  if (IfModifiedSince(request, info.modtime) == Condition::False) return NotModified(request, info.modtime);
  store::ListResult list = directory.Readdir(-1);
  if (list.error) return TextAnswer(request, http::status::internal_server_error, "Error reading directory");
  // Entries are sorted by name, byte by byte, so the listing order does not depend on the store.
  std::sort(list.entries.begin(), list.entries.end(),
            [](const store::FileInfo& a, const store::FileInfo& b) { return a.name < b.name; });
  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const store::FileInfo& entry : list.entries) {
    std::string name = entry.name;
    if (entry.isDir) name += "/";
    // Directories get a trailing '/' before escaping, so their links keep the slash form
    // ServeFiles expects.
    std::string href = EscapePath(name);
    // A colon in the first element would read as a URL scheme.
    if (const auto colon = name.find(':'); colon != std::string::npos && name.find('/') > colon) href = "./" + href;
    body += "<a href=\"" + href + "\">" + EscapeHTML(name) + "</a>\n";
  }
  body += "</pre>\n";
  Response response{http::status::ok, request.version()};
  if (info.modtime != 0) response.set(http::field::last_modified, FormatHTTPDate(info.modtime));
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.body() = std::move(body);
  return Finish(request, std::move(response));
}

}  // namespace

// Letters, digits and the listed punctuation, '/' among them, stay as they are. Every other byte
// becomes uppercase %XX: "a b" gives "a%20b".
std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-_.~$&+,/:;=@").find(ch) != std::string_view::npos;
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

Response ServeFiles(const store::Store& store, const Request& request) {
  const auto target = SplitTarget(std::string_view(request.target().data(), request.target().size()));
  if (!target) return TextAnswer(request, http::status::bad_request, "400 Bad Request");
  const std::string& upath = target->path;
  const std::string name = store::CleanPath(upath);

  // The check runs before the store is opened, so "/docs/index.html" redirects to "./" (which
  // resolves to "/docs/") whether or not the file exists. The query is kept.
  if (EndsWith(upath, "/index.html")) return Redirect(request, "./", target->query);

  store::Opened opened = store.Open(name);
  if (opened.error) return ErrorAnswer(request, *opened.error);
  store::File file = std::move(*opened.file);
  store::FileInfo info = file.Stat();

  // Directories are addressed with a trailing slash, files without one.
  if (info.isDir) {
    // "/docs" naming a directory redirects to "docs/", which resolves to "/docs/".
    if (upath.back() != '/') return Redirect(request, store::BaseName(upath) + "/", target->query);
  } else if (upath.back() == '/') {
    // A file asked for with a slash, such as "/a.txt/", redirects to "../a.txt".
    return Redirect(request, "../" + store::BaseName(upath), target->query);
  }

  if (info.isDir) {
    // The root is special-cased to avoid "//index.html".
    const std::string index = (name == "/" ? std::string() : name) + "/index.html";
    store::Opened indexFile = store.Open(index);
    // If the index does not open, the directory stays and is listed.
    if (!indexFile.error) {
      file = std::move(*indexFile.file);
      info = file.Stat();
    }
  }
  if (info.isDir) return ListDirectory(request, file);
  return ServeContent(request, info, file.Rest());
}

}  // namespace cardilo::ui
