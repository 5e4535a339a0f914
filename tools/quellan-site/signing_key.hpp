// The studio's release key on the publisher's disk: an Ed25519 private key in
// a PKCS#8 PEM file that only its owner can read or write. Whoever holds it
// can release anything to every player, so it is made owner-only from the
// start, never replaced, and refused once others can read it (as ssh refuses
// an open private key).
#pragma once

#include <filesystem>

#include "patch/src/error.hpp"
#include "patch/src/signature/ed25519.hpp"

namespace quellan::site {

// Makes a new key and writes it to `path` (mode 0600 from its creation on,
// through write_atomic); returns its public key. Never replaces anything:
// fails with "{path} already exists; keygen never replaces a key file (a lost
// release key cannot be recovered)" when something is there, checked again in
// the step that puts the file in place. Other failures: "cannot write {path}:
// {system's text}" or libcrypto's.
[[nodiscard]] Result<PublicKey> create_key_file(const std::filesystem::path& path);

// The key in `path`. Fails with
//   "cannot read signing key {path}: {system's text}",
//   "signing key {path} is not a regular file",
//   "signing key {path} is open to others (permissions 0644): a release key
//    must be readable by its owner only; run chmod 600 {path}",
//   "signing key {path}: not an Ed25519 private key (PKCS#8 PEM)".
// The permissions are those of the file opened, so they cannot change
// between the check and the read.
[[nodiscard]] Result<PrivateKey> load_signing_key(const std::filesystem::path& path);

}  // namespace quellan::site
