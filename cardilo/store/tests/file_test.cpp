/*
 * Tests File over a small store built from a table: one packed text entry and four directories,
 * one with listed children, one with an empty listing and one with no listing at all. Each test
 * makes a fresh Tree, so unpacking and the renaming on first open happen anew per test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardilo/store/file.h"
#include "packed_text.h"

namespace cardilo::store {
namespace {

struct Tree {
  // Eight bytes: h at 0, the two-byte é at 1–2, l l o at 3–5, 0xFF at 6, z at 7.
  std::string text = "h\xC3\xA9llo\xFFz";  // "héllo", a stray byte, "z"
  std::string packed = testing::Pack(text);
  std::vector<EntrySpec> entries{
      {"/", "", 0, 0, "ui/dist", true, "/"},
      {"/css", "", 0, 0, "ui/dist/css", true, "css"},
      {"/img", "", 0, 0, "ui/dist/img", true, "img"},
      {"/lost", "", 0, 0, "ui/dist/lost", true, "lost"},
      {"/a.txt", packed, static_cast<std::int64_t>(text.size()), 1665142294, "ui/dist/a.txt", false, "a.txt"},
  };
  // Readdir returns this order, not sorted order; "/css" gets an empty listing and "/lost" none.
  std::vector<std::string_view> rootList{"/css", "/a.txt", "/img"};
  std::vector<DirSpec> dirs{{"ui/dist", rootList}, {"ui/dist/css", {}}};
  // The Store keeps views into packed and the table strings, so the Tree must stay alive while its
  // files are used.
  Store store{entries, dirs};

  File open(std::string_view path) {
    Opened opened = store.Open(path);
    EXPECT_FALSE(opened.error) << path;
    // The returned File still points into tree.store.
    return *opened.file;
  }
};

TEST(File, ReadsSeeksAndUnreadsOverTheEntry) {
  Tree tree;
  File file = tree.open("/a.txt");
  EXPECT_EQ(file.Len(), tree.text.size());

  std::uint8_t buffer[3];
  ReadResult read = file.Read(buffer);
  EXPECT_EQ(read.n, 3u);
  EXPECT_FALSE(read.error);
  EXPECT_EQ(std::string(buffer, buffer + 3), "h\xC3\xA9");
  // After reading three bytes the position is 3; two unreads bring it back to 1, the start of é.
  EXPECT_FALSE(file.UnreadByte());
  EXPECT_FALSE(file.UnreadByte());
  RuneResult rune = file.ReadRune();
  EXPECT_EQ(rune.rune, U'\u00E9');
  EXPECT_EQ(rune.size, 2);

  // The end is 8, so -2 lands on 6, the stray 0xFF byte.
  EXPECT_EQ(file.Seek(-2, Whence::End).position, static_cast<std::int64_t>(tree.text.size()) - 2);
  rune = file.ReadRune();
  EXPECT_EQ(rune.rune, U'\uFFFD') << "a stray byte reads as the replacement character";
  EXPECT_EQ(rune.size, 1);
  EXPECT_EQ(file.ReadByte(), std::optional<std::uint8_t>('z'));
  EXPECT_EQ(file.ReadByte(), std::nullopt);
  read = file.Read(buffer);
  EXPECT_EQ(read.n, 0u);
  ASSERT_TRUE(read.error);
  EXPECT_TRUE(read.error->isEOF());

  // The refused seek leaves the position at 8; the next seek counts from the start anyway.
  EXPECT_TRUE(file.Seek(-1, Whence::Start).error) << "negative positions are refused";
  EXPECT_EQ(file.Seek(1, Whence::Start).position, 1);
  std::string rest;
  // From position 1, WriteTo hands over the 7 remaining bytes at once and leaves Len at 0.
  EXPECT_EQ(file.WriteTo([&](std::span<const std::uint8_t> bytes) { rest.assign(bytes.begin(), bytes.end()); }),
            tree.text.size() - 1);
  EXPECT_EQ(rest, tree.text.substr(1));
  EXPECT_EQ(file.Len(), 0u);
  EXPECT_FALSE(file.Close());

  File start = tree.open("/a.txt");
  EXPECT_TRUE(start.UnreadByte()) << "nothing to unread at the start";
  EXPECT_EQ(start.Len(), tree.text.size()) << "each open has its own position";
}

TEST(File, StatReportsTheEntry) {
  Tree tree;
  const FileInfo file = tree.open("/a.txt").Stat();
  EXPECT_EQ(file.name, "a.txt");
  EXPECT_EQ(file.size, static_cast<std::int64_t>(tree.text.size()));
  EXPECT_EQ(file.mode, 0u);
  EXPECT_EQ(file.modtime, 1665142294);
  EXPECT_FALSE(file.isDir);
  // Opening "/" renames the root through BaseName("/"), which also gives "/".
  const FileInfo root = tree.open("/").Stat();
  EXPECT_EQ(root.name, "/");
  EXPECT_TRUE(root.isDir);
  EXPECT_EQ(root.mode, 0u);
  EXPECT_EQ(root.size, 0);
}

TEST(File, ReaddirListsInTableOrderAndStartsAfreshEachCall) {
  Tree tree;
  const File root = tree.open("/");
  const auto names = [](const ListResult& list) {
    std::vector<std::string> out;
    for (const FileInfo& info : list.entries) out.push_back(info.name);
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(root.Readdir(0)), (Names{"css", "a.txt", "img"}));
  EXPECT_EQ(names(root.Readdir(-1)), (Names{"css", "a.txt", "img"}));
  // A positive count takes from the front; asking again returns the same two.
  EXPECT_EQ(names(root.Readdir(2)), (Names{"css", "a.txt"}));
  EXPECT_EQ(names(root.Readdir(2)), (Names{"css", "a.txt"})) << "no listing position";
  EXPECT_EQ(names(root.Readdir(10)), (Names{"css", "a.txt", "img"}));
  EXPECT_TRUE(root.Readdir(0).entries[0].isDir);

  const File css = tree.open("/css");
  EXPECT_FALSE(css.Readdir(0).error);
  // An empty listing with a positive count reports EndOfFile, while count 0 above gave no error.
  const ListResult end = css.Readdir(1);
  ASSERT_TRUE(end.error);
  EXPECT_TRUE(end.error->isEOF());

  const ListResult notDir = tree.open("/a.txt").Readdir(0);
  ASSERT_TRUE(notDir.error);
  EXPECT_EQ(notDir.error->text, " escFile.Readdir: 'a.txt' is not directory");
  // "/lost" is a directory entry with no DirSpec, so Dir finds no list.
  const ListResult unknown = tree.open("/lost").Readdir(0);
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(unknown.error->text,
            " escFile.Readdir: 'lost' is directory, but we have no info about content of this dir, local=ui/dist/lost");
}

TEST(File, OpenOfAnUnknownPathIsNotExist) {
  Tree tree;
  const Opened opened = tree.store.Open("/nothing.txt");
  ASSERT_TRUE(opened.error);
  EXPECT_TRUE(opened.error->isNotExist());
  EXPECT_FALSE(opened.file);
}

}  // namespace
}  // namespace cardilo::store
