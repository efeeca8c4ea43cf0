// Path cleaning and lookup in the embedded web UI store over arbitrary request paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cardilo/store/file.h"
#include "cardilo/store/store.h"
#include "cardilo/ui/static_store.h"

using namespace cardilo::store;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A cleaned path has no empty, "." or ".." element except leading ".." of a relative path.
void CheckClean(std::string_view path, const std::string& clean) {
  Check(!clean.empty());
  Check(CleanPath(clean) == clean);
  if (clean == "." || clean == "/") return;
  Check(clean.back() != '/');
  Check(clean.find("//") == std::string::npos);
  const bool rooted = path.front() == '/';
  Check(rooted == (clean.front() == '/'));
  std::string_view rest = clean;
  if (rooted) rest.remove_prefix(1);
  bool leading = !rooted;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view element = rest.substr(0, slash);
    Check(element != "." && !element.empty());
    if (element == "..") Check(leading);
    else leading = false;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string clean = CleanPath(path);
  if (!path.empty()) CheckClean(path, clean);
  const std::string base = BaseName(path);
  Check(!base.empty() && (base == "/" || base.find('/') == std::string::npos));

  const Store& store = cardilo::ui::StaticStore();
  Opened opened = store.Open(path);
  Bytes bytes = store.FSByte(false, path);
  Check(opened.file.has_value() != opened.error.has_value());
  Check(bytes.error.has_value() == opened.error.has_value());
  if (!opened.file) {
    Check(opened.error->isNotExist() == !store.prepare(clean).entry);
    return 0;
  }
  File& file = *opened.file;
  FileInfo info = file.Stat();
  if (info.isDir) {
    ListResult listing = file.Readdir(0);
    Check(!listing.error);
  } else {
    Check(static_cast<std::int64_t>(bytes.data.size()) == info.size);
    Check(file.Len() == bytes.data.size());
    Check(file.Seek(0, Whence::End).position == info.size);
  }
  return 0;
}
