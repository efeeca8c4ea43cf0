// Lookup and one-time unpacking of store entries.
#include <string>

#include "cardilo/store/file.h"
#include "cardilo/store/store.h"

namespace cardilo::store {

Error NotExistError() { return Error{Error::Kind::NotExist, std::string(kNotExistText)}; }

// Name and SetName lock the same mutex, so a listing never reads a half-written name while prepare
// renames the entry.
std::string _escFile::Name() const {
  std::lock_guard lock(nameMutex_);
  return name_;
}

void _escFile::SetName(std::string value) {
  std::lock_guard lock(nameMutex_);
  name_ = std::move(value);
}

// Both maps hold raw pointers into entries_, which owns the entry objects for the Store's
// lifetime.
Store::Store(std::span<const EntrySpec> entries, std::span<const DirSpec> dirs) {
  for (const EntrySpec& packed : entries) {
    auto entry = std::make_unique<_escFile>();
    entry->compressed = packed.compressed;
    entry->size = packed.size;
    entry->modtime = packed.modtime;
    entry->local = packed.local;
    entry->isDir = packed.isDir;
    entry->SetName(std::string(packed.name));
    // emplace keeps the first entry for a repeated path; a later duplicate stays owned but cannot
    // be found by path.
    escData_.emplace(std::string(packed.path), entry.get());
    entries_.push_back(std::move(entry));
  }
  for (const DirSpec& dir : dirs) {
    // operator[] creates the list even for a DirSpec with no paths, so Dir then returns an empty
    // list rather than nullptr.
    std::vector<_escFile*>& list = escDirs_[std::string(dir.local)];
    for (std::string_view path : dir.paths) {
      // Paths missing from the entry table are skipped without error.
      if (auto it = escData_.find(path); it != escData_.end()) list.push_back(it->second);
    }
  }
}

Prepared Store::prepare(std::string_view path) const {
  const auto it = escData_.find(CleanPath(path));
  if (it == escData_.end()) return {nullptr, NotExistError()};
  _escFile& entry = *it->second;
  // call_once runs the body for one caller per entry; others wait for it, then read data or
  // unpackError without further locking.
  std::call_once(entry.once, [&] {
    entry.SetName(BaseName(path));  // from the path as this first caller wrote it
    // Directories and empty files have size 0, so nothing is unpacked and data stays empty.
    if (entry.size == 0) return;
    std::string data;
    if (auto error = Unpack(entry.compressed, data)) {
      entry.unpackError = std::move(error);
      return;
    }
    entry.data = std::move(data);
  });
  // A failed unpacking is reported to every caller, not only to the first one:
  // an empty file served as if it were fine would hide the fault.
  if (entry.unpackError) return {&entry, entry.unpackError};
  return {&entry, std::nullopt};
}

Bytes Store::FSByte(bool useLocal, std::string_view path) const {
  if (useLocal) return {{}, Error{Error::Kind::Unsupported, "store: reading the source tree is not supported"}};
  Prepared prepared = prepare(path);
  if (prepared.error) return {{}, std::move(prepared.error)};
  const std::string& data = prepared.entry->data;
  // The span points into entry.data, which stays unchanged after unpacking, so it is valid as long
  // as the Store lives.
  return {{reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, std::nullopt};
}

Opened Store::Open(std::string_view path) const {
  Prepared prepared = prepare(path);
  if (prepared.error) return {std::nullopt, std::move(prepared.error)};
  // The File keeps pointers to this Store and the entry, so the Store must outlive it; each Open
  // starts at position 0.
  return {File(*this, *prepared.entry), std::nullopt};
}

const std::vector<_escFile*>* Store::Dir(std::string_view local) const {
  const auto it = escDirs_.find(local);
  return it == escDirs_.end() ? nullptr : &it->second;
}

}  // namespace cardilo::store
