// The packing build step, checked end to end: every file of the fixture folder comes back
// byte for byte, and every folder is listed with its entries in name order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cardilo/store/file.h"
#include "cardilo/ui/static_store.h"
#include "fixture_store.h"

namespace cardilo::ui::testing {

std::string FixtureFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(CARDILO_UI_FIXTURE) / relative, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

Request MakeRequest(boost::beast::http::verb method, std::string target) {
  return Request{method, target, 11};
}

namespace {

namespace fs = std::filesystem;

TEST(FixtureStore, HoldsEveryFileAndFolderOfTheSource) {
  const store::Store& store = FixtureStore();
  const fs::path root(CARDILO_UI_FIXTURE);
  std::size_t count = 1;  // the root itself
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    ++count;
    const std::string relative = fs::relative(item.path(), root).generic_string();
    const store::Prepared prepared = store.prepare("/" + relative);
    ASSERT_FALSE(prepared.error) << relative;
    const store::_escFile& entry = *prepared.entry;
    EXPECT_EQ(entry.local, "fixture/" + relative);
    EXPECT_EQ(entry.Name(), item.path().filename().string());
    if (item.is_directory()) {
      EXPECT_TRUE(entry.isDir);
      EXPECT_EQ(entry.size, 0);
      EXPECT_EQ(entry.modtime, 0);
      EXPECT_TRUE(entry.compressed.empty());
      std::vector<std::string> expected;
      for (const auto& child : fs::directory_iterator(item.path())) expected.push_back(child.path().filename().string());
      std::sort(expected.begin(), expected.end());
      const auto* listing = store.Dir(entry.local);
      ASSERT_NE(listing, nullptr) << relative;
      std::vector<std::string> listed;
      for (const store::_escFile* child : *listing) listed.push_back(child->Name());
      EXPECT_EQ(listed, expected) << relative;
    } else {
      EXPECT_FALSE(entry.isDir);
      EXPECT_EQ(entry.data, FixtureFile(relative)) << relative;
      EXPECT_EQ(entry.size, static_cast<std::int64_t>(entry.data.size()));
      EXPECT_GT(entry.modtime, 1600000000);
      // Packed as a line feed and then lines of at most 80 characters, each ended by a line feed.
      ASSERT_FALSE(entry.compressed.empty());
      EXPECT_EQ(entry.compressed.front(), '\n');
      EXPECT_EQ(entry.compressed.back(), '\n');
      std::string_view lines = entry.compressed.substr(1);
      while (!lines.empty()) {
        const auto end = lines.find('\n');
        const bool last = end + 1 == lines.size();
        EXPECT_TRUE(last ? end <= 80 : end == 80) << relative;
        lines.remove_prefix(end + 1);
      }
    }
  }
  EXPECT_EQ(store.size(), count);
  const store::Prepared root_entry = store.prepare("/");
  ASSERT_FALSE(root_entry.error);
  EXPECT_EQ(root_entry.entry->local, "fixture");
  EXPECT_EQ(root_entry.entry->Name(), "/");
}

TEST(StaticStore, ServesThePageAndEveryFile) {
  namespace http = boost::beast::http;
  // The build refuses a missing or empty web UI, so the program always carries its page.
  ASSERT_FALSE(StaticStore().empty());
  const Response root = ServeStatic(MakeRequest(http::verb::get, "/"));
  EXPECT_EQ(root.result(), http::status::ok);
  EXPECT_EQ(root[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(ServeStatic(MakeRequest(http::verb::get, "/index.html"))[http::field::location], "./");
  // The web UI build output is embedded as "ui/dist": every top-level entry answers.
  const auto* top = StaticStore().Dir("ui/dist");
  ASSERT_NE(top, nullptr);
  for (const store::_escFile* entry : *top) {
    const std::string name = entry->Name();
    if (entry->isDir) {
      EXPECT_EQ(ServeStatic(MakeRequest(http::verb::get, "/" + name))[http::field::location], name + "/");
      const Response listing = ServeStatic(MakeRequest(http::verb::get, "/" + name + "/"));
      EXPECT_EQ(listing.result(), http::status::ok) << name;
      for (const store::_escFile* child : *StaticStore().Dir(entry->local)) {
        EXPECT_NE(listing.body().find(">" + child->Name()), std::string::npos) << child->Name();
      }
    } else if (name != "index.html") {  // that one is redirected to "./" (checked above)
      const Response file = ServeStatic(MakeRequest(http::verb::get, "/" + name));
      EXPECT_EQ(file.result(), http::status::ok) << name;
      EXPECT_EQ(static_cast<std::int64_t>(file.body().size()), entry->size) << name;
    }
  }
}

}  // namespace
}  // namespace cardilo::ui::testing
