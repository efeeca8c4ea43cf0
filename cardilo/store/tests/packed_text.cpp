/*
 * Packs test text as the build step does: Gzip makes a gzip stream with zlib, and Base64Lines
 * encodes it as standard Base64 in 80-character lines, each ended by a line feed, after one
 * leading line feed.
 */
#include "packed_text.h"

#include <zlib.h>

#include <stdexcept>

namespace cardilo::store::testing {

std::string Gzip(std::string_view bytes) {
  z_stream zs{};
  // Window bits 16 + MAX_WBITS select the gzip wrapper instead of the zlib one; level 9 is the
  // strongest compression.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // deflateBound gives the worst-case size, so a single Z_FINISH call is expected to end the
  // stream.
  std::string out(deflateBound(&zs, bytes.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string Base64Lines(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string flat;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned bits = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 2]);
    flat.push_back(kAlphabet[(bits >> 18) & 63]);
    flat.push_back(kAlphabet[(bits >> 12) & 63]);
    // A final group of one byte yields two symbols and "==", of two bytes three symbols and "=".
    flat.push_back(i + 1 < bytes.size() ? kAlphabet[(bits >> 6) & 63] : '=');
    flat.push_back(i + 2 < bytes.size() ? kAlphabet[bits & 63] : '=');
  }
  std::string out = "\n";
  for (std::size_t i = 0; i < flat.size(); i += 80) out += flat.substr(i, 80) + "\n";
  return out;
}

}  // namespace cardilo::store::testing
