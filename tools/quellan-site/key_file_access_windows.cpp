/*
 * Reads the owner and access list of an open key file and walks the list entry by entry, refusing
 * the key at the first entry that lets in an account outside a small fixed set. What the check
 * cannot read or does not understand ends in an error, not in a pass. The helpers fetch the
 * current user's SID and turn a foreign SID into text for the message. windows.h comes first
 * because the two system headers after it need its types.
 */
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <utility>
#include <vector>

#include "files/entry_status.hpp"
#include "files/os_error.hpp"
#include "key_file_access.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

// Frees what GetSecurityInfo and ConvertSidToStringSidW hand out.
struct LocalMemory {
  // Stays null until a system call fills it in, so a failed call leaves nothing to free. Copying
  // is deleted because two owners would free the same block twice.
  void* memory = nullptr;
  LocalMemory() = default;
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;
  ~LocalMemory() {
    if (memory != nullptr) ::LocalFree(memory);
  }
};

// The user of this process's token (TOKEN_USER); empty when it cannot be read.
std::vector<BYTE> current_user() {
  std::vector<BYTE> user;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The first call had no buffer and only reported the size needed; the second fills it. The
  // buffer holds both the TOKEN_USER and the SID it points to, so it must outlive any use of that
  // SID.
  user.resize(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
  ::CloseHandle(token);
  return user;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

// The account `sid` names, "DOMAIN\name" when Windows knows it, else the SID
// as text ("S-1-1-0").
std::string account_text(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD name_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use{};
  if (::LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    // On success domain_size counts characters without the terminator, so 0 means there is no
    // domain and the name stands alone.
    std::wstring account = domain_size > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    return path_text(std::filesystem::path(account));
  }
  LocalMemory text;
  // The system allocates this text, and LocalMemory frees it after the returned string has been
  // built.
  if (::ConvertSidToStringSidW(sid, reinterpret_cast<LPWSTR*>(&text.memory))) {
    return path_text(std::filesystem::path(static_cast<const wchar_t*>(text.memory)));
  }
  return "an unknown account";
}

EngineError open_to_others(const std::string& name, const std::string& who) {
  return EngineError::message(
      "signing key {} is open to others ({}): a release key must be readable by its owner only; "
      "run icacls \"{}\" /inheritance:r /grant:r \"%USERNAME%:F\"",
      {name, who, name});
}

}  // namespace

Result<void> check_key_file_access(const FileReader& key, const std::filesystem::path& path) {
  const std::string name = path_text(path);
  Result<EntryStatus> status = key.status();
  if (!status) return std::move(status).error().with_context("cannot read signing key " + name);
  if (status->kind != EntryKind::File) {
    return EngineError::message("signing key {} is not a regular file", {name});
  }

  // The rules of the open file itself (its handle has READ_CONTROL, part of
  // GENERIC_READ).
  PSID owner = nullptr;
  PACL dacl = nullptr;
  LocalMemory descriptor;
  // owner and dacl point into the descriptor's memory, so descriptor must live until the loop
  // below is done.
  const DWORD got = ::GetSecurityInfo(key.native_handle(), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                      nullptr, &dacl, nullptr, &descriptor.memory);
  // GetSecurityInfo returns its error code directly, so GetLastError is not asked here.
  if (got != ERROR_SUCCESS) {
    return os_error(static_cast<int>(got)).with_context("cannot read signing key " + name);
  }
  // A null list differs from an empty one: an empty list grants nobody access, has no entries to
  // walk, and passes.
  if (dacl == nullptr) return open_to_others(name, "it has no access list, so everyone has access");

  const std::vector<BYTE> user = current_user();
  // Points into user's buffer. When the token could not be read it is null, and the current user's
  // entries then pass only if another rule below matches.
  const PSID me = user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) {
      return os_error(static_cast<int>(::GetLastError())).with_context("cannot read signing key " + name);
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Entries that deny access or only audit never open the key.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE) continue;
    // Other kinds of entry may lay out their fields differently, so the cast below would be wrong
    // for them; the key is refused instead.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      return open_to_others(name, "its access list holds an entry of a kind this check does not read");
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // An empty mask grants nothing, and an inherit-only entry applies to children, not to this
    // file.
    if (allowed->Mask == 0 || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    // The SID is stored inside the entry itself, beginning at SidStart.
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    const bool trusted = (owner != nullptr && ::EqualSid(sid, owner)) ||
                         (me != nullptr && ::EqualSid(sid, me)) ||
                         is_well_known(sid, WinLocalSystemSid) ||
                         is_well_known(sid, WinBuiltinAdministratorsSid);
    // Deny entries are not weighed against this one: an allow entry for Everyone (S-1-1-0) refuses
    // the key even if a deny entry precedes it.
    if (!trusted) return open_to_others(name, account_text(sid) + " has access");
  }
  return {};
}

bool is_file_exists_error(const EngineError& error) {
  // Windows has two codes for this case, and which one comes back depends on the call that failed.
  return error.links() == os_error(ERROR_ALREADY_EXISTS).links() ||
         error.links() == os_error(ERROR_FILE_EXISTS).links();
}

}  // namespace quellan::site
