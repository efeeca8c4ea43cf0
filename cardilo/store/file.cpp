// Reading, seeking and listing through an open store file.
#include "cardilo/store/file.h"

#include <algorithm>
#include <cstring>

namespace cardilo::store {
namespace {

Error Invalid(std::string text) { return Error{Error::Kind::Invalid, std::move(text)}; }
Error EndOfFile() { return Error{Error::Kind::EndOfFile, std::string(kEOFText)}; }

// Length of a valid UTF-8 sequence at the front of `s` and its value, or 0 if it is not valid.
int DecodeUTF8(std::span<const std::uint8_t> s, char32_t& rune) {
  const std::uint8_t c = s[0];
  int length;
  char32_t value;
  char32_t minimum;
  // The lead byte picks the length and payload bits: 0xC2–0xDF two bytes, 0xE0–0xEF three,
  // 0xF0–0xF4 four; any other byte (continuation bytes, 0xC0, 0xC1, 0xF5–0xFF) is rejected here.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, value = c & 0x1F, minimum = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, value = c & 0x0F, minimum = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, value = c & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the span counts as invalid, not as a partial read.
  if (s.size() < static_cast<std::size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms through the minimum for the length, values past U+10FFFF and
  // surrogates. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so U+00E9 with
  // length 2.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  rune = value;
  return length;
}

}  // namespace

FileInfo InfoOf(const _escFile& entry) {
  return FileInfo{entry.Name(), entry.size, 0, entry.modtime, entry.isDir};
}

std::span<const std::uint8_t> File::Rest() const {
  const std::string& data = entry_->data;
  const auto size = static_cast<std::int64_t>(data.size());
  // A position at or past the end, which Seek allows, yields an empty span instead of a negative
  // size.
  if (position_ >= size) return {};
  return {reinterpret_cast<const std::uint8_t*>(data.data()) + position_, static_cast<std::size_t>(size - position_)};
}

ReadResult File::Read(std::span<std::uint8_t> buffer) {
  const auto rest = Rest();
  // EndOfFile comes only when nothing is left; an empty buffer with bytes left returns n = 0 and
  // no error.
  if (rest.empty()) return {0, EndOfFile()};
  const std::size_t n = std::min(buffer.size(), rest.size());
  if (n > 0) std::memcpy(buffer.data(), rest.data(), n);
  position_ += static_cast<std::int64_t>(n);
  return {n, std::nullopt};
}

std::optional<std::uint8_t> File::ReadByte() {
  const auto rest = Rest();
  if (rest.empty()) return std::nullopt;
  ++position_;
  return rest[0];
}

RuneResult File::ReadRune() {
  const auto rest = Rest();
  if (rest.empty()) return {0, 0, EndOfFile()};
  if (rest[0] < 0x80) {
    ++position_;
    return {rest[0], 1, std::nullopt};
  }
  char32_t rune = 0;
  int size = DecodeUTF8(rest, rune);
  // A bad byte becomes U+FFFD and consumes exactly one byte, so the next call resumes at the
  // following byte.
  if (size == 0) {
    rune = U'\uFFFD';
    size = 1;
  }
  position_ += size;
  return {rune, size, std::nullopt};
}

std::optional<Error> File::UnreadByte() {
  // Only steps the position back one byte, so repeated calls keep going back until the start.
  if (position_ <= 0) return Invalid("escFile.UnreadByte: at beginning of file");
  --position_;
  return std::nullopt;
}

SeekResult File::Seek(std::int64_t offset, Whence whence) {
  std::int64_t base = 0;
  switch (whence) {
    case Whence::Start: base = 0; break;
    case Whence::Current: base = position_; break;
    case Whence::End: base = static_cast<std::int64_t>(entry_->data.size()); break;
  }
  std::int64_t target = 0;
  // An overflowing sum is refused and the position stays as it was.
  if (__builtin_add_overflow(base, offset, &target)) return {position_, Invalid("escFile.Seek: position out of range")};
  if (target < 0) return {position_, Invalid("escFile.Seek: negative position")};
  position_ = target;  // beyond the end is allowed; reads there find the end
  return {target, std::nullopt};
}

FileInfo File::Stat() const { return InfoOf(*entry_); }

ListResult File::Readdir(int count) const {
  const std::string name = entry_->Name();
  if (!entry_->isDir) return {{}, Invalid(" escFile.Readdir: '" + name + "' is not directory")};
  const std::vector<_escFile*>* list = store_->Dir(entry_->local);
  if (list == nullptr) {
    return {{},
            Invalid(" escFile.Readdir: '" + name + "' is directory, but we have no info about content of this dir, local=" +
                    std::string(entry_->local))};
  }
  // With count <= 0 an empty directory gives an empty list and no error; only a positive count on
  // an empty directory reports EndOfFile.
  std::size_t take = list->size();
  if (count > 0) {
    if (list->empty()) return {{}, EndOfFile()};
    take = std::min(take, static_cast<std::size_t>(count));
  }
  ListResult result;
  result.entries.reserve(take);
  // Takes from the front on every call, so no listing position is kept; names are read through
  // Name() under its lock.
  for (std::size_t i = 0; i < take; ++i) result.entries.push_back(InfoOf(*(*list)[i]));
  return result;
}

}  // namespace cardilo::store
