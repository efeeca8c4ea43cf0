// Unpacking of a stored entry: Base64 text (line feeds ignored) holding a gzip stream.
#include <zlib.h>

#include <array>
#include <string>

#include "cardilo/store/store.h"

namespace cardilo::store {
namespace {

// All unpack failures share the kind Corrupt; only the text tells a Base64 failure from a gzip
// one.
Error Corrupt(std::string text) { return Error{Error::Kind::Corrupt, std::move(text)}; }

// Returns the 6-bit value, 0 to 63, of a standard-alphabet character, or -1 for anything else. '='
// also gives -1, but the caller tests for it first.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard alphabet with padding; carriage returns and line feeds are skipped.
std::optional<Error> DecodeBase64(std::string_view text, std::string& out) {
  std::array<int, 4> quad{};
  int have = 0;     // characters collected in the current group
  int padding = 0;  // '=' seen in the current group
  bool finished = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r') continue;
    // The index counts line feeds and carriage returns too, so the position refers to the text as
    // stored.
    const auto bad = [&] { return Corrupt("illegal base64 data at input byte " + std::to_string(i)); };
    // Once a padded group is complete nothing may follow, apart from skipped line breaks.
    if (finished) return bad();
    if (c == '=') {
      // Padding may stand only in the third and fourth places of a group.
      if (have < 2) return bad();
      ++padding;
      quad[have++] = 0;
    } else {
      const int v = Base64Value(c);
      // A letter after '=' in the same group is refused, so only trailing padding is accepted.
      if (v < 0 || padding > 0) return bad();
      quad[have++] = v;
    }
    if (have == 4) {
      // Four 6-bit values form 24 bits, which are written out as up to three bytes. One '=' keeps
      // two of them and two '=' keep one.
      const unsigned bits = (unsigned(quad[0]) << 18) | (unsigned(quad[1]) << 12) | (unsigned(quad[2]) << 6) |
                            unsigned(quad[3]);
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
      finished = padding > 0;
      have = 0;
    }
  }
  // A group left incomplete at the end is reported at the text's length, which is one past the
  // last character.
  if (have != 0) return Corrupt("illegal base64 data at input byte " + std::to_string(text.size()));
  return std::nullopt;
}

// Every member of a gzip stream, concatenated, as the gzip format allows.
std::optional<Error> Gunzip(std::string_view packed, std::string& out) {
  // An empty decoded stream is reported as truncated, so a blank entry text never unpacks as
  // success.
  if (packed.empty()) return Corrupt("gzip: unexpected end of data");
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer, not a raw zlib stream.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Corrupt("gzip: can't initialise decoder");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  std::array<char, 64 * 1024> chunk{};
  std::optional<Error> error;
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    // Output is appended before rc is checked, so the bytes of the final call, including one that
    // ends in an error, are kept.
    out.append(chunk.data(), chunk.size() - zs.avail_out);
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) break;
      // inflateReset restarts the decoder but keeps next_in, so decoding carries on at the next
      // member's header.
      inflateReset(&zs);  // another member follows
      continue;
    }
    if (rc == Z_OK) continue;
    // A buffer error with no input left means the data ended inside a member, so the text is
    // truncated. Other failures use zlib's message.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      error = Corrupt("gzip: unexpected end of data");
    } else {
      error = Corrupt(std::string("gzip: ") + (zs.msg ? zs.msg : "invalid data"));
    }
    break;
  }
  inflateEnd(&zs);
  return error;
}

}  // namespace

std::optional<Error> Unpack(std::string_view compressed, std::string& out) {
  std::string packed;
  // Base64 yields at most three bytes for every four characters, so this is an upper bound that
  // usually avoids growing the string.
  packed.reserve(compressed.size() / 4 * 3);
  if (auto error = DecodeBase64(compressed, packed)) return error;
  return Gunzip(packed, out);
}

}  // namespace cardilo::store
