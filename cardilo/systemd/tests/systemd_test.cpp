/*
 * Checks the unit store built into the program, through the systemd FSByte wrapper and the store
 * itself. Its one stored path must give the exact unit text, and a doubled slash must give the
 * same buffer. Every other path must give 'file does not exist' and no data, including the
 * directory, the root and a similar name.
 */
#include <gtest/gtest.h>

#include <string>

#include "cardilo/systemd/systemd.h"
#include "cardilo/systemd/unit_store.h"

namespace cardilo::systemd {
namespace {

// Copies the span's bytes into a string so whole texts can be compared.
std::string Text(const FileBytes& bytes) { return std::string(bytes.data.begin(), bytes.data.end()); }

TEST(UnitStore, HoldsTheUnitText) {
  const FileBytes unit = FSByte(false, kUnitPath);
  ASSERT_TRUE(unit.ok()) << unit.error;
  EXPECT_EQ(Text(unit),
            "[Service]\n"
            "ExecStart=/usr/sbin/cardilo serve\n"
            "Restart=always\n"
            "StandardOutput=syslog\n"
            "StandardError=syslog\n"
            "SyslogIdentifier=cardilo\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");

  const FileBytes doubled = FSByte(false, "/systemd//systemd.service");
  ASSERT_TRUE(doubled.ok());
  EXPECT_EQ(doubled.data.data(), unit.data.data());
  EXPECT_EQ(doubled.data.size(), unit.data.size());
}

TEST(UnitStore, HasOneEntryAndNoListings) {
  const store::Store& store = UnitStore();
  EXPECT_EQ(store.size(), 1u);
  const store::Prepared entry = store.prepare(kUnitPath);
  ASSERT_FALSE(entry.error);
  EXPECT_EQ(entry.entry->local, "systemd/systemd.service");
  // The recorded size must equal the length of the decoded text.
  EXPECT_EQ(entry.entry->size, static_cast<std::int64_t>(entry.entry->data.size()));
  EXPECT_GT(entry.entry->modtime, 0);
  EXPECT_FALSE(entry.entry->isDir);
  // The store keeps no directory listing, so Dir finds nothing for the parent directory.
  EXPECT_EQ(store.Dir("systemd"), nullptr);
}

TEST(UnitStore, OtherNamesDoNotExist) {
  for (std::string_view path : {"/systemd/cardilo.service", "/systemd", "/systemd/", "/", "/systemd.service"}) {
    const FileBytes bytes = FSByte(false, path);
    EXPECT_EQ(bytes.error, "file does not exist") << path;
    EXPECT_TRUE(bytes.data.empty());
  }
}

}  // namespace
}  // namespace cardilo::systemd
