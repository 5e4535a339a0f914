// The label of a promoted release: the new number and the one promoted, an
// earlier promotion's ending replaced rather than added to.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "release_promotion.hpp"

namespace quellan::site {
namespace {

TEST(PromotedLabel, NamesBothNumbersAndReplacesAnEarlierPromotion) {
  struct Row {
    std::string_view label;
    std::uint64_t number;
    std::uint64_t from;
    std::string_view promoted;
  };
  const Row rows[] = {
      {"1.4.2", 3, 1, "1.4.2 (release 3, promoted from release 1)"},
      {"", 2, 2, " (release 2, promoted from release 2)"},
      {"1.4.2 (release 3, promoted from release 1)", 5, 3, "1.4.2 (release 5, promoted from release 3)"},
      // Only the ending promote writes is replaced.
      {"1.4.2 (release 3, promoted from release 1) hotfix", 4, 3,
       "1.4.2 (release 3, promoted from release 1) hotfix (release 4, promoted from release 3)"},
      {"beta (release x, promoted from release 1)", 9, 8,
       "beta (release x, promoted from release 1) (release 9, promoted from release 8)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label));
    EXPECT_EQ(promoted_label(row.label, row.number, row.from), row.promoted);
  }
}

}  // namespace
}  // namespace quellan::site
