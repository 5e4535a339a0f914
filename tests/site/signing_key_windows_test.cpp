// The key file's access list: keygen's protected one, and one that lets
// another account in.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "signing_key.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

// Frees what GetNamedSecurityInfoW and SetEntriesInAclW hand out.
struct Local {
  // Filled by the system call through its address. It stays null when the call hands out nothing,
  // and the destructor then has nothing to free.
  void* memory = nullptr;
  ~Local() {
    if (memory != nullptr) ::LocalFree(memory);
  }
};

// Returns the whole TOKEN_USER buffer rather than the SID, because User.Sid points into that same
// buffer: the vector must outlive every use of the SID.
std::vector<BYTE> current_user() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  // The first query passes no buffer and is expected to fail; it only reports the size needed, so
  // its result is not checked.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
  ::CloseHandle(token);
  return user;
}

// Wine keeps no file's access list: it makes one up from the Unix mode bits.
bool under_wine() {
  // ntdll is loaded in every Windows process, so a handle without a reference is enough, and only
  // Wine's exports wine_get_version.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(SigningKeyWindowsTest, KeygenGivesTheFileAProtectedAccessListForItsUserAlone) {
  if (under_wine()) GTEST_SKIP() << "Wine does not keep a file's access list";
  testing::ScratchDir dir;
  const fs::path path = dir.path() / "release.key";
  ASSERT_TRUE(create_key_file(path).ok());

  PACL dacl = nullptr;
  // Owns the block that dacl points into, so it must live as long as dacl is used, and dacl is
  // never freed by itself.
  Local descriptor;
  ASSERT_EQ(::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor.memory),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor.memory, &control, &revision));
  // A protected list takes no inheritable entries from the folder, which could otherwise let other
  // accounts in.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  // A null list would grant everyone full access, the opposite of an empty one, so it is ruled out
  // before the entries are counted.
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1);
  void* entry = nullptr;
  ASSERT_TRUE(::GetAce(dacl, 0, &entry));
  // The type decides the entry's layout, so it is checked before the cast below. SidStart is just
  // the first part of the SID, which runs on past the struct; hence its address is passed.
  ASSERT_EQ(static_cast<ACE_HEADER*>(entry)->AceType, ACCESS_ALLOWED_ACE_TYPE);
  const std::vector<BYTE> user = current_user();
  EXPECT_TRUE(::EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart,
                         reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid));
}

// Starts from a key file as keygen makes it and adds a single entry, so the refusal can come only
// from that entry.
TEST(SigningKeyWindowsTest, AKeyAnotherAccountMayReadIsRefused) {
  testing::ScratchDir dir;
  const fs::path path = dir.path() / "release.key";
  ASSERT_TRUE(create_key_file(path).ok());

  // Everyone may read it too.
  PACL dacl = nullptr;
  Local descriptor;
  ASSERT_EQ(::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor.memory),
            static_cast<DWORD>(ERROR_SUCCESS));
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  // Goes in as the buffer's capacity and comes back as the length of the SID written.
  DWORD everyone_size = sizeof everyone;
  ASSERT_TRUE(::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyone_size));
  EXPLICIT_ACCESSW grant{};
  grant.grfAccessPermissions = GENERIC_READ;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.grfInheritance = NO_INHERITANCE;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  // With TRUSTEE_IS_SID this field is read as a pointer to a SID, not as a name, which is why the
  // cast is needed.
  grant.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
  Local wider;
  // Builds a new list from the old entries and the grant and leaves dacl as it was; the owner
  // keeps access, and the new block needs its own Local.
  ASSERT_EQ(::SetEntriesInAclW(1, &grant, dacl, reinterpret_cast<PACL*>(&wider.memory)),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The call takes a pointer to non-const characters, so it gets a copy of the path. The protected
  // flag keeps the folder's entries out, as in the list keygen made.
  std::wstring name = path.native();
  ASSERT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, static_cast<PACL>(wider.memory), nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));

  const Result<PrivateKey> key = load_signing_key(path);
  ASSERT_FALSE(key.ok());
  const std::string message = render_error(key.error());
  // Two fragments are matched and the text between them is left open, since Windows translates the
  // name of the Everyone group.
  EXPECT_NE(message.find(" is open to others ("), std::string::npos) << message;
  EXPECT_NE(message.find("has access): a release key must be readable by its owner only; run icacls"),
            std::string::npos)
      << message;
}

}  // namespace
}  // namespace quellan::site
