/*
 * Answers with an empty optional whatever the path, without looking at it.
 */
#include "execute_permission.hpp"

namespace quellan::testing {

std::optional<bool> execute_permission(const std::filesystem::path&) { return std::nullopt; }

}  // namespace quellan::testing
