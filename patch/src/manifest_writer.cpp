// write_manifest: the manifest's JSON form as the publisher writes it. Object
// form, fields in declaration order, no white space.
#include "patch/src/manifest_writer.hpp"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace quellan {
namespace {

// Appends `text` as a quoted JSON string. Bytes from 0x80 up are copied unchanged, so UTF-8 text
// stays UTF-8.
void append_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
        // and be taken for a control character.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += HEX[static_cast<unsigned char>(c) >> 4];
          out += HEX[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_number(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars always has room and its error code needs
  // no check.
  std::array<char, 24> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// The key is written without escaping, so it must hold no quote, backslash or control character;
// the callers pass plain literals.
void append_key(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

// The keys must match the names in the reader's Shape<FileEntry> and Shape<ChunkRef>, which
// requires every field.
void append_entry(std::string& out, const FileEntry& entry) {
  out += '{';
  append_key(out, "path");
  append_string(out, entry.path);
  out += ',';
  append_key(out, "hash");
  append_string(out, entry.hash);
  out += ',';
  append_key(out, "size");
  append_number(out, entry.size);
  out += ',';
  append_key(out, "executable");
  out += entry.executable ? "true" : "false";
  out += ',';
  append_key(out, "chunks");
  out += '[';
  for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
    // The comma goes before each element but the first, so an empty list becomes [].
    if (i > 0) out += ',';
    out += '{';
    append_key(out, "hash");
    append_string(out, entry.chunks[i].hash);
    out += ',';
    append_key(out, "size");
    append_number(out, entry.chunks[i].size);
    out += '}';
  }
  out += "]}";
}

}  // namespace

// Checks no limits or paths: whatever the manifest holds is written.
std::string write_manifest(const Manifest& manifest) {
  std::string out;
  out += '{';
  append_key(out, "version");
  append_string(out, manifest.version);
  out += ',';
  append_key(out, "launcher");
  append_entry(out, manifest.launcher);
  out += ',';
  append_key(out, "game");
  out += '[';
  for (std::size_t i = 0; i < manifest.game.size(); ++i) {
    if (i > 0) out += ',';
    append_entry(out, manifest.game[i]);
  }
  out += "],";
  append_key(out, "executable");
  append_string(out, manifest.executable);
  out += '}';
  return out;
}

}  // namespace quellan
