#pragma once
// Read-only file stores built into the program: packed entries, their lookup,
// the one-time unpacking and the open-file object handed to the HTTP layer.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cardilo::store {

// The host's text for a missing file.
inline constexpr std::string_view kNotExistText = "file does not exist";
inline constexpr std::string_view kEOFText = "EOF";

struct Error {
  enum class Kind { NotExist, Corrupt, EndOfFile, Invalid, Unsupported };
  Kind kind;
  std::string text;
  bool isNotExist() const { return kind == Kind::NotExist; }
  bool isEOF() const { return kind == Kind::EndOfFile; }
};
Error NotExistError();

// One packed file or directory of a store.
struct _escFile {
  std::string_view compressed;  // gzip, then Base64 in lines led by a line feed; empty for directories
  std::int64_t size = 0;        // unpacked length; 0 for directories
  std::int64_t modtime = 0;     // seconds since 1970-01-01 UTC; 0 for directories
  std::string_view local;       // path in the source tree; key into the directory table
  bool isDir = false;
  std::once_flag once;
  std::string data;  // unpacked bytes, filled once and never changed afterwards

  // Base name; set from the table and again by the first unpacking. Read through Name():
  // a directory listing may read it while another task unpacks the same entry.
  std::string Name() const;
  void SetName(std::string value);

  // Error of the one unpacking, kept so that every later caller sees it too.
  std::optional<Error> unpackError;

 private:
  mutable std::mutex nameMutex_;
  std::string name_;
};

// One row of a generated store table.
struct EntrySpec {
  std::string_view path;  // store path, absolute and clean
  std::string_view compressed;
  std::int64_t size;
  std::int64_t modtime;
  std::string_view local;
  bool isDir;
  std::string_view name;
};

// The entries of one directory, by store path, in listing order.
struct DirSpec {
  std::string_view local;
  std::span<const std::string_view> paths;
};

struct Prepared {
  _escFile* entry = nullptr;
  std::optional<Error> error;
};

struct Bytes {
  std::span<const std::uint8_t> data;  // the store's own buffer
  std::optional<Error> error;
};

// File information of an entry.
struct FileInfo {
  std::string name;
  std::int64_t size = 0;
  std::uint32_t mode = 0;
  std::int64_t modtime = 0;  // seconds since 1970-01-01 UTC
  bool isDir = false;
};

class File;

struct Opened;

// escData and escDirs of one store. Built once, read-only afterwards except for the
// one-time unpacking of each entry.
class Store {
 public:
  Store(std::span<const EntrySpec> entries, std::span<const DirSpec> dirs);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Looks the cleaned path up and unpacks the entry on first use.
  Prepared prepare(std::string_view path) const;
  // The unpacked bytes of the file at path. `useLocal` reads the source tree instead,
  // which this program never does: it answers with an error.
  Bytes FSByte(bool useLocal, std::string_view path) const;
  // A new open-file object over the entry at path (declared in file.h).
  Opened Open(std::string_view path) const;
  // The listing of a directory by its `local` path, or nullptr.
  const std::vector<_escFile*>* Dir(std::string_view local) const;

  bool empty() const { return escData_.empty(); }
  std::size_t size() const { return escData_.size(); }

 private:
  std::vector<std::unique_ptr<_escFile>> entries_;
  std::map<std::string, _escFile*, std::less<>> escData_;
  std::map<std::string, std::vector<_escFile*>, std::less<>> escDirs_;
};

// Purely textual cleaning of a "/"-separated path.
std::string CleanPath(std::string_view path);
// The last element of a path; "/" for the root, "." for the empty path.
std::string BaseName(std::string_view path);

// Decodes the packed text of an entry: Base64 (line feeds skipped), then gunzip.
std::optional<Error> Unpack(std::string_view compressed, std::string& out);

}  // namespace cardilo::store

