#pragma once
// The open-file object of a store: a read position over one entry's unpacked bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cardilo/store/store.h"

namespace cardilo::store {

enum class Whence { Start, Current, End };

struct ReadResult {
  std::size_t n = 0;
  std::optional<Error> error;  // EndOfFile when nothing was left
};

struct RuneResult {
  char32_t rune = 0;
  int size = 0;
  std::optional<Error> error;
};

struct SeekResult {
  std::int64_t position = 0;
  std::optional<Error> error;
};

struct ListResult {
  std::vector<FileInfo> entries;
  std::optional<Error> error;
};

class File {
 public:
  File(const Store& store, _escFile& entry) : store_(&store), entry_(&entry) {}

  ReadResult Read(std::span<std::uint8_t> buffer);
  std::optional<std::uint8_t> ReadByte();  // nullopt at the end
  RuneResult ReadRune();                   // one UTF-8 character; U+FFFD for a bad sequence
  std::optional<Error> UnreadByte();
  SeekResult Seek(std::int64_t offset, Whence whence);
  // Hands every unread byte to `write` in one piece and moves to the end.
  template <class Writer>
  std::size_t WriteTo(Writer&& write) {
    auto rest = Rest();
    position_ += static_cast<std::int64_t>(rest.size());
    write(rest);
    return rest.size();
  }
  std::size_t Len() const { return Rest().size(); }
  std::optional<Error> Close() { return std::nullopt; }
  FileInfo Stat() const;
  // Entries of the directory; count <= 0 lists all, else at most count. Starts afresh each call.
  ListResult Readdir(int count) const;

  const _escFile& entry() const { return *entry_; }
  std::span<const std::uint8_t> Rest() const;

 private:
  const Store* store_;
  _escFile* entry_;
  std::int64_t position_ = 0;
};

FileInfo InfoOf(const _escFile& entry);

struct Opened {
  std::optional<File> file;
  std::optional<Error> error;
};

}  // namespace cardilo::store
