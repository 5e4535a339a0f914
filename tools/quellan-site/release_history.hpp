// The release history of a platform. Before a publish replaces a platform's
// manifest, it keeps a copy of the one it replaces, byte for byte, in
// SITE/download/{platform}/releases/ (never served to launchers), so that gc
// can keep the chunks of the last few releases: a player whose launcher read
// the previous manifest just before a publish can still finish downloading it.
//
// Every release has a number that only grows: the first is 1, each publish
// of other bytes takes the next. The number of the current manifest is kept
// in releases/current-release (decimal, one line), so that no number is given
// twice even when gc has removed every copy; a site published before that
// file was kept numbers its current manifest one past its newest copy. The
// number goes into the manifest's signature (manifest_signature.hpp), where
// launchers use it to refuse going back.
//
// A copy is named "{sequence}-{hash}.json":
// - sequence: the release's number, in decimal, zero-padded to eight digits
//   so that a plain listing sorts in order too. It is written with
//   IfExists::Fail besides.
// - hash: the BLAKE3 of the manifest's bytes in chunk id form, the name of
//   its signature in signatures/.
// The current manifest.json is the newest release and is copied only when a
// publish replaces it. A site published before copies were kept (no
// releases/ folder) has a history of one release: its current manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/platform.hpp"

namespace quellan::site {

// A release manifest on the publisher's disk: the current one or a copy.
struct Release {
  std::uint64_t sequence = 0;  // of a copy; 0 for the current manifest
  std::string hash;            // BLAKE3 of its bytes, 64 lower-case hex digits
  std::filesystem::path path;

  friend bool operator==(const Release&, const Release&) = default;
};

// "{sequence, at least 8 digits}-{hash}.json"
[[nodiscard]] std::string release_copy_name(std::uint64_t sequence, std::string_view hash);

// The sequence and hash a copy's file name holds (path left empty), or
// nothing for any other name (a ".part" file, a README).
[[nodiscard]] std::optional<Release> parse_release_copy_name(std::string_view file_name);

// The copies in the platform's releases/ folder, oldest first (by sequence).
// A missing folder has none; other names are ignored. Errors are the
// system's, with the folder's path.
[[nodiscard]] Result<std::vector<Release>> list_release_copies(const std::filesystem::path& site,
                                                               Platform platform);

// The platform's releases, oldest to newest: the copies, then `current` (the
// manifest the site serves, if any). A newest copy with the current
// manifest's hash is the same release (a publish that stopped between
// keeping it and writing the new manifest) and is left out. Pure.
[[nodiscard]] std::vector<Release> release_order(std::vector<Release> copies,
                                                 const std::optional<Release>& current);

// The number of the platform's current manifest: the recorded number, or
// one past the newest copy when that is higher (a publish that stopped
// after writing its manifest but before recording its number), or the
// newest copy's when it holds the current manifest (one that stopped after
// keeping the copy). With no manifest yet, the highest number given so far;
// 0 for a site never published. A record that does not read as a number is
// taken as absent. Errors are list_release_copies's and "cannot read {path}:
// ...".
[[nodiscard]] Result<std::uint64_t> current_release_number(const std::filesystem::path& site,
                                                           Platform platform);

// What a publish of `next` (the bytes of the new manifest) makes: the same
// release again when they are the current manifest's bytes, else the next
// number.
struct NextRelease {
  std::uint64_t number = 1;
  bool same_as_current = false;
};
[[nodiscard]] Result<NextRelease> next_release(const std::filesystem::path& site, Platform platform,
                                               std::span<const std::uint8_t> next);

// Records `number` as the platform's current release, after its manifest is
// written. Errors: "cannot create {folder}: ...", "cannot write {path}: ...".
[[nodiscard]] Result<void> record_release_number(const std::filesystem::path& site, Platform platform,
                                                 std::uint64_t number);

// Called by publish with the site lock held, just before `next` (the bytes
// of the new manifest) replaces the platform's current manifest. Copies the
// current manifest into releases/ under its number (current_release_number)
// unless there is none, it is `next` byte for byte (the same release
// published again), it does not parse (no launcher could install it), or
// the newest copy already holds it. Returns where the copy went, or nothing
// when none was made. Errors: "cannot read {path}: ...", "cannot create
// {folder}: ...", "cannot write {path}: ...".
[[nodiscard]] Result<std::optional<std::filesystem::path>> keep_current_release(
    const std::filesystem::path& site, Platform platform, std::span<const std::uint8_t> next);

}  // namespace quellan::site
