/*
 * Checks path cleaning, base names, the unpacking of stored text (Base64 lines holding gzip) and
 * the Store's lookup and decoding of its entries. The Store tests build a small store from
 * EntrySpec rows and read it through FSByte and prepare. They expect three things: a path is
 * cleaned before lookup, an entry's decoded bytes are shared by pointer among callers, and a
 * failed unpack is kept and reported to every later caller. One test races eight threads on a
 * fresh store's first read so that all of them must see one buffer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cardilo/store/store.h"
#include "packed_text.h"

namespace cardilo::store {
namespace {

using testing::Pack;

// The table shows the rules. Repeated slashes collapse, '.' parts drop, a trailing slash goes, and
// '..' removes the part before it. At the root of an absolute path '..' stays at '/', while a
// relative path keeps any leading '..' it cannot cancel. An empty path becomes '.', and names such
// as '..b' or '.c' are ordinary parts. For example, in 'a/../../b' the first '..' cancels 'a' and
// the second is kept, giving '../b'.
TEST(CleanPath, IsPurelyTextual) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"//", "/"},
      {"/systemd//systemd.service", "/systemd/systemd.service"},
      {"/systemd/./systemd.service", "/systemd/systemd.service"},
      {"/css/", "/css"},
      {"/css/..", "/"},
      {"/css/../js/app.js", "/js/app.js"},
      {"/..", "/"},
      {"/../../index.html", "/index.html"},
      {"/a/b/../../..", "/"},
      {"/.", "/"},
      {".", "."},
      {"./", "."},
      {"a/..", "."},
      {"../a", "../a"},
      {"a/../../b", "../b"},
      {"a//b/./c/", "a/b/c"},
      {"/a/..b/.c", "/a/..b/.c"},
  };
  // The input is streamed into the failure message so a failing row can be told from the others.
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << "path \"" << c.in << "\"";
}

// Trailing slashes are ignored, a path of only slashes gives '/', and an empty path gives '.'. The
// last part is returned as written, so '/a/.' gives '.'.
TEST(BaseName, FollowsTheFirstCallersSpelling) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", "."},     {"/", "/"},       {"///", "/"},         {"/css/", "css"},
      {"/css//", "css"}, {"/a/b.txt", "b.txt"}, {"b.txt", "b.txt"}, {"/a/.", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseName(c.in), c.out) << "path \"" << c.in << "\"";
}

TEST(Unpack, DecodesWhatThePackingProduces) {
  std::string large;
  // 300000 bytes from a multiply-and-xor pattern, more than Unpack's 64 KiB output chunk, so the
  // gunzip loop must append several passes.
  for (int i = 0; i < 300000; ++i) large.push_back(static_cast<char>((i * 7919) ^ (i >> 5)));
  for (const std::string& bytes : {std::string("x"), std::string("hello\n"), large}) {
    std::string out;
    // Unpack returns an optional error; no error means the whole input decoded into out.
    EXPECT_FALSE(Unpack(Pack(bytes), out));
    EXPECT_EQ(out, bytes);
  }
}

TEST(Unpack, ReadsConcatenatedGzipMembers) {
  using testing::Base64Lines;
  using testing::Gzip;
  std::string out;
  // Two gzip members sit back to back in one Base64 text; the second member's output must be
  // appended to the first's, not dropped.
  EXPECT_FALSE(Unpack(Base64Lines(Gzip("first ") + Gzip("second")), out));
  EXPECT_EQ(out, "first second");
}

// Base64 failures start with 'illegal base64 data at input byte' and gzip failures start with
// 'gzip: '. The truncated case drops the last 12 bytes of a gzip member. The empty case, a lone
// line feed, decodes to no bytes and so fails in the gzip step.
TEST(Unpack, RejectsCorruptText) {
  const std::string good = testing::Gzip("some file content that is long enough");
  const struct {
    std::string name, text, errorStart;
  } cases[] = {
      {"character outside the alphabet", "\nH4sI*AAA\n", "illegal base64 data at input byte"},
      {"missing padding", "\nH4sIAA\n", "illegal base64 data at input byte"},
      {"text after padding", "\nH4==H4sI\n", "illegal base64 data at input byte"},
      {"not gzip", testing::Base64Lines("plain bytes, no gzip header"), "gzip: "},
      {"truncated gzip", testing::Base64Lines(good.substr(0, good.size() - 12)), "gzip: "},
      {"empty", "\n", "gzip: "},
  };
  for (const auto& c : cases) {
    std::string out;
    auto error = Unpack(c.text, out);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->kind, Error::Kind::Corrupt) << c.name;
    // rfind at position 0 returning 0 is a starts-with test, so only the fixed start of each error
    // text is compared.
    EXPECT_EQ(error->text.rfind(c.errorStart, 0), 0u) << c.name << ": " << error->text;
  }
}

// A small store as the build step would generate it.
struct SampleStore {
  // 44, the size given in its row below, is the byte count of this text: 10 for the '[Service]'
  // line and 34 for the ExecStart line.
  std::string packedUnit = Pack("[Service]\nExecStart=/usr/sbin/cardilo serve\n");
  // '!' is outside the Base64 alphabet, so unpacking this entry fails with a Corrupt error.
  std::string broken = "\nH4sI!!!!\n";
  std::vector<EntrySpec> entries{
      {"/systemd/systemd.service", packedUnit, 44, 1700000000, "systemd/systemd.service", false, "systemd.service"},
      {"/broken.txt", broken, 10, 1700000000, "broken.txt", false, "broken.txt"},
      {"/empty.txt", "", 0, 1700000000, "empty.txt", false, "empty.txt"},
  };
  // Every test builds its own SampleStore, so what one test decodes or caches never carries into
  // another.
  Store store{entries, {}};
};

// A doubled slash finds the same entry and even the same buffer. Near misses fail: a sibling name,
// the directory, a longer name and the relative spelling. Each miss must be a NotExist error with
// the text 'file does not exist'.
TEST(Store, FSByteFindsTheCleanedPathOnly) {
  SampleStore sample;
  const Bytes plain = sample.store.FSByte(false, "/systemd/systemd.service");
  ASSERT_FALSE(plain.error);
  EXPECT_EQ(std::string(plain.data.begin(), plain.data.end()), "[Service]\nExecStart=/usr/sbin/cardilo serve\n");
  const Bytes doubled = sample.store.FSByte(false, "/systemd//systemd.service");
  ASSERT_FALSE(doubled.error);
  // Pointer equality proves both calls return views of one stored buffer rather than fresh copies.
  EXPECT_EQ(doubled.data.data(), plain.data.data()) << "the store's own buffer, not a copy";
  EXPECT_EQ(doubled.data.size(), plain.data.size());

  // The relative spelling cleans to 'systemd/systemd.service', which differs from the stored
  // '/systemd/systemd.service', so lookup must not add a leading slash.
  for (std::string_view missing : {"/systemd/other.service", "/systemd", "/systemd/systemd.service.bak", "systemd/systemd.service"}) {
    const Bytes bytes = sample.store.FSByte(false, missing);
    ASSERT_TRUE(bytes.error) << missing;
    EXPECT_TRUE(bytes.error->isNotExist()) << missing;
    EXPECT_EQ(bytes.error->text, "file does not exist");
  }
}

// Unpack fails on a text that decodes to nothing, so success here means the store returns empty
// data for an empty entry without unpacking it.
TEST(Store, EmptyFileNeedsNoUnpacking) {
  SampleStore sample;
  const Bytes bytes = sample.store.FSByte(false, "/empty.txt");
  ASSERT_FALSE(bytes.error);
  EXPECT_TRUE(bytes.data.empty());
}

TEST(Store, CorruptEntryReportsItsErrorToEveryCaller) {
  SampleStore sample;
  // prepare looks up and decodes an entry without copying its bytes out; for the broken entry it
  // must carry the Corrupt error.
  const Prepared first = sample.store.prepare("/broken.txt");
  ASSERT_TRUE(first.error);
  EXPECT_EQ(first.error->kind, Error::Kind::Corrupt);
  // The unpacking ran once; a later caller gets the same error, never an empty file as success.
  const Prepared again = sample.store.prepare("//broken.txt");
  ASSERT_TRUE(again.error);
  EXPECT_EQ(again.error->text, first.error->text);
  // The entry is still returned beside the error, and its data stays empty.
  EXPECT_TRUE(again.entry->data.empty());
  // Other entries are unaffected.
  EXPECT_FALSE(sample.store.prepare("/systemd/systemd.service").error);
}

// Five rounds, each with a fresh store, give the first-use race several chances. The data is about
// 600 KB of repeated decimal numbers, so the first call takes long enough for the threads to
// overlap.
TEST(Store, ConcurrentFirstUsesUnpackOnce) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += std::to_string(i % 977);
  const std::string packed = Pack(big);
  for (int round = 0; round < 5; ++round) {
    // The size is the unpacked length, converted to the int64 the entry row holds.
    const EntrySpec entries[] = {{"/js/app.js", packed, static_cast<std::int64_t>(big.size()), 1, "js/app.js", false, "app.js"}};
    Store store(entries, {});
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<const std::uint8_t*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // Each thread raises the counter and spins until all eight have started, so their first
      // FSByte calls overlap as closely as possible.
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        // Odd threads use the doubled-slash spelling, so two spellings must still meet at one
        // entry during the race.
        const Bytes bytes = store.FSByte(false, t % 2 ? "/js//app.js" : "/js/app.js");
        // An ASSERT here leaves only this lambda, and seen[t] stays null; the pointer check after
        // the join then reports the failure.
        ASSERT_FALSE(bytes.error);
        ASSERT_EQ(bytes.data.size(), big.size());
        seen[t] = bytes.data.data();
      });
    }
    for (auto& thread : threads) thread.join();
    // Equal pointers mean one buffer was kept; a second unpack would have produced a different
    // one.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "every caller shares the one unpacked buffer";
    // The shared buffer must still hold the full, correct text once every thread has finished.
    const Bytes after = store.FSByte(false, "/js/app.js");
    EXPECT_EQ(std::string(after.data.begin(), after.data.end()), big);
  }
}

TEST(Store, NameIsSetFromTheFirstCallersPath) {
  SampleStore sample;
  // Doubled and trailing slashes must still give the base name 'systemd.service', as BaseName of
  // the cleaned path gives.
  const Prepared prepared = sample.store.prepare("/systemd//systemd.service/");
  ASSERT_FALSE(prepared.error);
  EXPECT_EQ(prepared.entry->Name(), "systemd.service");
}

}  // namespace
}  // namespace cardilo::store
