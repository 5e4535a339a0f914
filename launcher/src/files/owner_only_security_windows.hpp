// Windows only: the security descriptor of a file only its creator may open,
// the counterpart of mode 0600. Its DACL is protected (it inherits nothing
// from the folder) and grants full access to the current user alone.
#pragma once

#include <windows.h>

#include <vector>

#include "patch/src/error.hpp"

namespace quellan::nt {

class OwnerOnlySecurity {
 public:
  // Built for the user of the process's token; fails with the system's
  // error when the token cannot be read.
  [[nodiscard]] static Result<OwnerOnlySecurity> for_current_user();

  // For NtCreateFile's OBJECT_ATTRIBUTES; valid while this object lives.
  [[nodiscard]] PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }

 private:
  OwnerOnlySecurity() = default;
  std::vector<BYTE> user_;  // TOKEN_USER, holding the user's SID
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
};

}  // namespace quellan::nt
