/*
 * Picks a Content-Type for a served file, first from a fixed table of extensions and otherwise
 * from its first bytes. StartsWith, Masked, HtmlTag and Mp4 each test one shape of signature.
 * SniffContentType tries them in a fixed order, and the first match wins. When nothing matches, it
 * scans for control bytes to choose between application/octet-stream and plain text.
 */
#include "cardilo/ui/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace cardilo::ui {
namespace {

// Extensions are stored with their dot and in lower case, because the lookup lowercases the name's
// extension and compares whole strings.
struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Types the web UI build produces, and the common web types beside them.
constexpr std::array kExtensionTypes{
    ExtensionType{".avif", "image/avif"},
    ExtensionType{".css", "text/css; charset=utf-8"},
    ExtensionType{".gif", "image/gif"},
    ExtensionType{".htm", "text/html; charset=utf-8"},
    ExtensionType{".html", "text/html; charset=utf-8"},
    ExtensionType{".jpeg", "image/jpeg"},
    ExtensionType{".jpg", "image/jpeg"},
    ExtensionType{".js", "text/javascript; charset=utf-8"},
    ExtensionType{".json", "application/json"},
    ExtensionType{".mjs", "text/javascript; charset=utf-8"},
    ExtensionType{".pdf", "application/pdf"},
    ExtensionType{".png", "image/png"},
    ExtensionType{".svg", "image/svg+xml"},
    ExtensionType{".wasm", "application/wasm"},
    ExtensionType{".webp", "image/webp"},
    ExtensionType{".xml", "text/xml; charset=utf-8"},
};

// Form feed counts as white space here; vertical tab does not.
bool IsWhiteSpace(std::uint8_t c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

// Bytes that never occur in text.
bool IsBinary(std::uint8_t c) {
  // The gaps leave out tab, line feed, form feed, carriage return and escape, so files holding
  // those still count as text.
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

bool StartsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
  // Data shorter than the prefix never matches, so empty data fails every non-empty prefix.
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin(), [](char a, std::uint8_t b) {
           return static_cast<std::uint8_t>(a) == b;
         });
}

// Signature with a mask: data & mask must equal pattern.
bool Masked(std::span<const std::uint8_t> data, std::string_view pattern, std::string_view mask) {
  // A zero mask byte lets that position hold any value. Callers pass pattern and mask of equal
  // length, and the mask is indexed up to the pattern's size.
  if (data.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if ((data[i] & static_cast<std::uint8_t>(mask[i])) != static_cast<std::uint8_t>(pattern[i])) return false;
  }
  return true;
}

// An HTML tag name at the start (after white space), case-insensitive, followed by a space or '>'.
bool HtmlTag(std::span<const std::uint8_t> data, std::string_view tag) {
  std::size_t i = 0;
  while (i < data.size() && IsWhiteSpace(data[i])) ++i;
  const auto rest = data.subspan(i);
  // One byte past the tag is needed for the terminator check, so a tag at the very end of the data
  // does not match.
  if (rest.size() < tag.size() + 1) return false;
  for (std::size_t k = 0; k < tag.size(); ++k) {
    std::uint8_t c = rest[k];
    // Only letters in the tag fold case, so "<h1" matches "<H1" while '!', '-' and digits compare
    // exactly.
    if (tag[k] >= 'A' && tag[k] <= 'Z') c = static_cast<std::uint8_t>(std::toupper(c));
    if (c != static_cast<std::uint8_t>(tag[k])) return false;
  }
  const std::uint8_t end = rest[tag.size()];
  // The terminator test stops "<B" from matching "<BUTTON" or "<A" from matching "<ABBR".
  return end == ' ' || end == '>';
}

bool Mp4(std::span<const std::uint8_t> data) {
  if (data.size() < 12) return false;
  // The first four bytes are read big-endian as the box size.
  const std::size_t boxSize = (std::size_t(data[0]) << 24) | (std::size_t(data[1]) << 16) | (std::size_t(data[2]) << 8) | data[3];
  // The box must be a multiple of four and lie wholly within the bytes looked at, which is at most
  // 512 after truncation, so a larger box is not recognised.
  if (boxSize % 4 != 0 || data.size() < boxSize || !StartsWith(data.subspan(4), "ftyp")) return false;
  // Walks the four-byte slots of the box from offset 8, and any slot beginning with "mp4" matches.
  for (std::size_t i = 8; i + 3 <= boxSize; i += 4) {
    if (i == 12) continue;  // the version number of the major brand
    if (StartsWith(data.subspan(i), "mp4")) return true;
  }
  return false;
}

}  // namespace

std::string_view ContentTypeByExtension(std::string_view name) {
  const auto slash = name.rfind('/');
  // Only the last path element is used, so a dot in a directory name is never taken as the
  // extension.
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  // A name without a dot has no type. A name ending in a dot yields "." and misses the table.
  if (dot == std::string_view::npos) return {};
  // A lowercased copy lets "APP.JS" match ".js".
  std::string extension(name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& entry : kExtensionTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return {};
}

std::string_view SniffContentType(std::span<const std::uint8_t> data) {
  // The cap applies to every test below, the binary scan included.
  if (data.size() > 512) data = data.first(512);

  // Byte-order marks and markup first: they may start after white space.
  static constexpr std::string_view kHtmlTags[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",
                                                   "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE",
                                                   "<B", "<BODY", "<BR", "<P", "<!--"};
  // HTML tags are tried first and may follow leading white space. "<!--" also needs a space or '>'
  // after it.
  for (std::string_view tag : kHtmlTags) {
    if (HtmlTag(data, tag)) return "text/html; charset=utf-8";
  }
  {
    std::size_t i = 0;
    while (i < data.size() && IsWhiteSpace(data[i])) ++i;
    // XML may follow white space like HTML but, unlike the tags, is matched case-sensitively.
    if (StartsWith(data.subspan(i), "<?xml")) return "text/xml; charset=utf-8";
  }
  // From here on every signature must begin at byte 0.
  if (StartsWith(data, "%PDF-")) return "application/pdf";
  if (StartsWith(data, "%!PS-Adobe-")) return "application/postscript";
  if (StartsWith(data, "\xFE\xFF") || StartsWith(data, "\xFF\xFE")) return "text/plain; charset=utf-16";
  if (StartsWith(data, "\xEF\xBB\xBF")) return "text/plain; charset=utf-8";

  // Images.
  if (StartsWith(data, std::string_view("\x00\x00\x01\x00", 4)) || StartsWith(data, std::string_view("\x00\x00\x02\x00", 4)))
    return "image/x-icon";
  if (StartsWith(data, "BM")) return "image/bmp";
  if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return "image/gif";
  // The four masked bytes in the middle may hold anything.
  if (Masked(data, "RIFF\x00\x00\x00\x00WEBPVP", std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF", 14)))
    return "image/webp";
  if (StartsWith(data, "\x89PNG\x0D\x0A\x1A\x0A")) return "image/png";
  if (StartsWith(data, "\xFF\xD8\xFF")) return "image/jpeg";

  // Audio and video.
  if (Masked(data, std::string_view(".snd", 4), "\xFF\xFF\xFF\xFF")) return "audio/basic";
  if (Masked(data, std::string_view("FORM\x00\x00\x00\x00" "AIFF", 12),
             std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12)))
    return "audio/aiff";
  if (StartsWith(data, "ID3")) return "audio/mpeg";
  if (StartsWith(data, "OggS\x00")) return "application/ogg";
  if (StartsWith(data, std::string_view("MThd\x00\x00\x00\x06", 8))) return "audio/midi";
  // AVI and WAVE share the RIFF test shape; only the last four bytes tell them apart.
  if (Masked(data, std::string_view("RIFF\x00\x00\x00\x00" "AVI ", 12),
             std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12)))
    return "video/avi";
  if (Masked(data, std::string_view("RIFF\x00\x00\x00\x00WAVE", 12),
             std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12)))
    return "audio/wave";
  // Mp4 reads its own box size from the data, so it sits among the fixed-offset tests.
  if (Mp4(data)) return "video/mp4";
  if (StartsWith(data, "\x1A\x45\xDF\xA3")) return "video/webm";

  // Fonts.
  if (data.size() >= 36 && data[34] == 'L' && data[35] == 'P') return "application/vnd.ms-fontobject";
  if (StartsWith(data, std::string_view("\x00\x01\x00\x00", 4))) return "font/ttf";
  if (StartsWith(data, "OTTO")) return "font/otf";
  if (StartsWith(data, "ttcf")) return "font/collection";
  if (StartsWith(data, "wOFF")) return "font/woff";
  if (StartsWith(data, "wOF2")) return "font/woff2";

  // Archives.
  if (StartsWith(data, "\x1F\x8B\x08")) return "application/x-gzip";
  if (StartsWith(data, "PK\x03\x04")) return "application/zip";
  if (StartsWith(data, std::string_view("Rar!\x1A\x07\x00", 7)) || StartsWith(data, std::string_view("Rar!\x1A\x07\x01\x00", 8)))
    return "application/x-rar-compressed";
  if (StartsWith(data, std::string_view("\x00" "asm", 4))) return "application/wasm";

  // A single binary byte gives octet-stream. Empty data has none and is called plain text.
  for (std::uint8_t c : data) {
    if (IsBinary(c)) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace cardilo::ui
