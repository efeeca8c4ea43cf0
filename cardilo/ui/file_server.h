#pragma once
// Static file rules over a store: index and slash redirects, directory listings, content
// types, Last-Modified with conditional requests, and byte ranges.
#include "cardilo/store/store.h"
#include "cardilo/ui/static.h"

namespace cardilo::ui {

// Answers `request` from `store`. The response is complete: body, Content-Type and
// Content-Length are set (a HEAD answer carries the file's length and no body). A file's body
// refers to the store's unpacked bytes: the store must outlive the response.
Response ServeFiles(const store::Store& store, const Request& request);

// Percent-encodes a path for a link or a Location header.
std::string EscapePath(std::string_view path);

}  // namespace cardilo::ui
