/*
 * Checks how the data folder is chosen on POSIX systems: xdg_data_dir as a function of two given
 * values, then data_dir, which takes them from the process environment, and last the error
 * install_dirs gives when there is no folder. ScopedEnv changes the environment for one scope. The
 * environment belongs to the whole process, so these tests must not share it with other threads
 * that use it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "install/data_dir.hpp"
#include "install/install_dirs.hpp"

namespace quellan {
namespace {

using OptionalText = std::optional<std::string_view>;

// The XDG rule reads POSIX paths: "/xdg/data" is no absolute path on Windows.
TEST(XdgDataDir, PrefersAnAbsoluteXdgDataHomeThenHome) {
  struct Row {
    OptionalText xdg_data_home;
    OptionalText home;
    std::optional<std::filesystem::path> expected;
  };
  // A relative or empty XDG_DATA_HOME counts as unset and leaves the choice to home; an empty home
  // counts as none.
  const Row rows[] = {
      {"/xdg/data", "/home/p", "/xdg/data/quellan"},
      {"/xdg/data", std::nullopt, "/xdg/data/quellan"},
      {"/xdg/data/", "/home/p", "/xdg/data/quellan"},
      {"relative/data", "/home/p", "/home/p/.local/share/quellan"},
      {"", "/home/p", "/home/p/.local/share/quellan"},
      {std::nullopt, "/home/p", "/home/p/.local/share/quellan"},
      {"relative/data", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.xdg_data_home.value_or("(unset)")) + " | " +
                 std::string(row.home.value_or("(unset)")));
    EXPECT_EQ(xdg_data_dir(row.xdg_data_home, row.home), row.expected);
  }
}

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setenv and unsetenv may invalidate the text getenv points
    // to.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty when the variable was not set, which differs from set to "": the destructor then unsets
  // it.
  std::optional<std::string> old_;
};

TEST(DataDir, ReadsTheProcessEnvironment) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/env/xdg");
    ScopedEnv home("HOME", "/env/home");
    EXPECT_EQ(data_dir(), std::filesystem::path("/env/xdg/quellan"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/env/home");
    EXPECT_EQ(data_dir(), std::filesystem::path("/env/home/.local/share/quellan"));
  }
}

TEST(DataDir, WithNoHomeTheSiteCannotBeInstalled) {
  ScopedEnv xdg("XDG_DATA_HOME", "relative");
  ScopedEnv home("HOME", nullptr);
  EXPECT_EQ(data_dir(), std::nullopt);
  Result<InstallDirs> dirs = install_dirs(Site::from_text("https://127.0.0.1:8443"));
  ASSERT_FALSE(dirs.ok());
  EXPECT_EQ(render_error(dirs.error()), "no home directory to install into");
}
}  // namespace
}  // namespace quellan
