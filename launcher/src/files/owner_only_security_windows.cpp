/*
 * Builds a security descriptor whose protected DACL holds one entry: full access for the user of
 * the process token. The SID is read into user_ and copied into the ACL in acl_, whose buffer
 * descriptor_ only points at.
 */
#include "files/owner_only_security_windows.hpp"

#include "files/os_error.hpp"

namespace quellan::nt {

namespace {

EngineError last_error() { return os_error(static_cast<int>(::GetLastError())); }

}  // namespace

Result<OwnerOnlySecurity> OwnerOnlySecurity::for_current_user() {
  OwnerOnlySecurity security;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return last_error();
  // The first query has no buffer, so it fails and only reports the size needed.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  security.user_.resize(size);
  const BOOL got = ::GetTokenInformation(token, TokenUser, security.user_.data(), size, &size);
  // Saved before CloseHandle, which may overwrite the thread's last error.
  const DWORD token_error = ::GetLastError();
  ::CloseHandle(token);
  if (!got) return os_error(static_cast<int>(token_error));
  PSID user = reinterpret_cast<TOKEN_USER*>(security.user_.data())->User.Sid;

  security.acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user));
  auto* acl = reinterpret_cast<PACL>(security.acl_.data());
  if (!::InitializeAcl(acl, static_cast<DWORD>(security.acl_.size()), ACL_REVISION) ||
      !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
      !::InitializeSecurityDescriptor(&security.descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&security.descriptor_, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&security.descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return last_error();
  }
  // Moving a vector keeps its heap buffer, so the pointer into acl_ survives a move; a copy's
  // descriptor_ would still point at the original's buffer.
  return security;
}

}  // namespace quellan::nt
