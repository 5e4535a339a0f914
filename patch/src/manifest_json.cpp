// parse_manifest: the manifest records read from their JSON form with the
// strict reader. Each record may be an object (keys in any order, unknown
// keys skipped, every field required, none repeated) or an array of its
// field values in declaration order. The counts of manifest_limits.hpp are
// refused while reading, so a huge document is never held in memory whole.
#include "patch/src/manifest_json.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "patch/src/json_found.hpp"
#include "patch/src/json_messages.hpp"
#include "patch/src/json_reader.hpp"
#include "patch/src/manifest_limits.hpp"
#include "patch/src/manifest_messages.hpp"

namespace quellan {
namespace {

using json::JsonSyntax;

// What the reader needs to know of a record: how it is named in messages and
// its fields in declaration order.
template <class Record>
struct Shape;

template <>
struct Shape<ChunkRef> {
  static constexpr std::string_view EXPECTED = "struct ChunkRef";
  static constexpr std::string_view LENGTH = "struct ChunkRef with 2 elements";
  static constexpr std::array<std::string_view, 2> FIELDS{"hash", "size"};
  template <class ReadField>
  static bool field(ChunkRef& r, std::size_t i, ReadField&& read) {
    return i == 0 ? read(r.hash) : read(r.size);
  }
};

template <>
struct Shape<FileEntry> {
  static constexpr std::string_view EXPECTED = "struct FileEntry";
  static constexpr std::string_view LENGTH = "struct FileEntry with 5 elements";
  static constexpr std::array<std::string_view, 5> FIELDS{"path", "hash", "size", "executable",
                                                          "chunks"};
  template <class ReadField>
  static bool field(FileEntry& r, std::size_t i, ReadField&& read) {
    switch (i) {
      case 0: return read(r.path);
      case 1: return read(r.hash);
      case 2: return read(r.size);
      case 3: return read(r.executable);
      default: return read(r.chunks);
    }
  }
};

template <>
struct Shape<Manifest> {
  static constexpr std::string_view EXPECTED = "struct Manifest";
  static constexpr std::string_view LENGTH = "struct Manifest with 4 elements";
  static constexpr std::array<std::string_view, 4> FIELDS{"version", "launcher", "game",
                                                          "executable"};
  template <class ReadField>
  static bool field(Manifest& r, std::size_t i, ReadField&& read) {
    switch (i) {
      case 0: return read(r.version);
      case 1: return read(r.launcher);
      case 2: return read(r.game);
      default: return read(r.executable);
    }
  }
};

class ManifestReader {
 public:
  explicit ManifestReader(std::string_view text) : in_(text) {}

  Result<Manifest> read_document() {
    Manifest manifest;
    if (read(manifest) && in_.finish_document()) return manifest;
    return EngineError::wrap(in_.error_text());
  }

 private:
  bool read(std::string& out) {
    const int c = in_.peek();
    if (c != '"') return wrong_kind("a string");
    in_.bump();
    out.clear();
    return in_.read_string(out);
  }

  bool read(std::uint64_t& out) {
    const int c = in_.peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return wrong_kind("u64");
    json::Number number;
    if (!in_.read_number(number)) return false;
    switch (number.kind) {
      case json::Number::Kind::Unsigned:
        out = number.unsigned_value;
        return true;
      case json::Number::Kind::Negative:
        return in_.fail_with(
            fill_template(json::INVALID_VALUE, {json::found_integer(number.negative_value), "u64"}));
      case json::Number::Kind::Float: break;
    }
    return in_.fail_with(
        fill_template(json::INVALID_TYPE, {json::found_float(number.float_value), "u64"}));
  }

  bool read(bool& out) {
    const int c = in_.peek();
    if (c != 't' && c != 'f') return wrong_kind("a boolean");
    in_.bump();
    out = c == 't';
    return in_.read_literal_rest(out ? "rue" : "alse");
  }

  template <class Element>
  bool read(std::vector<Element>& out) {
    if (in_.peek() != '[') return wrong_kind("a sequence");
    in_.bump();
    out.clear();
    for (bool first = true;; first = false) {
      bool more = false;
      if (!in_.next_element(first, more)) return false;
      if (!more) return true;
      if (!admit(out)) return false;
      if (!read(out.emplace_back())) return false;
    }
  }

  // Whether one more element may join `out`; refused on the comma before
  // the first element past a limit. The only list of files is `game`.
  bool admit(const std::vector<FileEntry>& game) {
    if (game.size() < MANIFEST_LIMITS.game_files) return true;
    return past_limit(ManifestProblemKind::TooManyGameFiles, MANIFEST_LIMITS.game_files);
  }

  bool admit(const std::vector<ChunkRef>& chunks) {
    if (chunks.size() == MANIFEST_LIMITS.file_chunks) {
      return past_limit(ManifestProblemKind::TooManyFileChunks, MANIFEST_LIMITS.file_chunks);
    }
    if (chunks_ == MANIFEST_LIMITS.manifest_chunks) {
      return past_limit(ManifestProblemKind::TooManyChunks, MANIFEST_LIMITS.manifest_chunks);
    }
    ++chunks_;
    return true;
  }

  bool past_limit(ManifestProblemKind kind, std::size_t limit) {
    return in_.fail_with(fill_template(manifest_message(kind), {std::to_string(limit)}));
  }

  bool read(ChunkRef& out) { return read_record(out); }
  bool read(FileEntry& out) { return read_record(out); }
  bool read(Manifest& out) { return read_record(out); }

  template <class Record>
  bool read_record(Record& out) {
    const int c = in_.peek();
    if (c == '{') {
      in_.bump();
      return read_object_form(out);
    }
    if (c == '[') {
      in_.bump();
      return read_array_form(out);
    }
    return wrong_kind(Shape<Record>::EXPECTED);
  }

  template <class Record>
  bool read_object_form(Record& out) {
    using S = Shape<Record>;
    constexpr std::size_t COUNT = S::FIELDS.size();
    std::array<bool, COUNT> seen{};
    for (bool first = true;; first = false) {
      bool more = false;
      if (!in_.next_member(first, more)) return false;
      if (!more) break;
      key_.clear();
      if (!in_.read_string(key_)) return false;
      std::size_t field = 0;
      while (field < COUNT && S::FIELDS[field] != key_) ++field;
      // A repeated field is refused on its key, before its value is read.
      if (field < COUNT && seen[field]) {
        return in_.fail_after_key(fill_template(json::DUPLICATE_FIELD, {S::FIELDS[field]}));
      }
      if (!in_.read_colon()) return false;
      if (field == COUNT) {
        if (!in_.skip_value()) return false;
        continue;
      }
      seen[field] = true;
      if (!S::field(out, field, [this](auto& value) { return this->read(value); })) return false;
    }
    // The closing '}' has been read; the first missing field is reported on it.
    for (std::size_t field = 0; field < COUNT; ++field) {
      if (!seen[field]) return in_.fail_with(fill_template(json::MISSING_FIELD, {S::FIELDS[field]}));
    }
    return true;
  }

  template <class Record>
  bool read_array_form(Record& out) {
    using S = Shape<Record>;
    for (std::size_t field = 0; field < S::FIELDS.size(); ++field) {
      bool more = false;
      if (!in_.next_element(field == 0, more)) return false;
      if (!more) {
        return in_.fail_with(fill_template(json::INVALID_LENGTH, {std::to_string(field), S::LENGTH}));
      }
      if (!S::field(out, field, [this](auto& value) { return this->read(value); })) return false;
    }
    return in_.close_fixed_array();
  }

  // The value at the cursor is not of the kind expected.
  bool wrong_kind(std::string_view expected) { return in_.fail_invalid_type(expected); }

  json::Reader in_;
  std::string key_;         // the key being matched; free again once its value starts
  std::size_t chunks_ = 0;  // chunk references read so far, in all files
};

}  // namespace

Result<Manifest> parse_manifest(std::string_view bytes) {
  return ManifestReader(bytes).read_document();
}

}  // namespace quellan
