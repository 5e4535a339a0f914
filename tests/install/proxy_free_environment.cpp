// The install tests talk to servers on 127.0.0.1. A proxy set in the
// environment of whoever runs them must not reroute that, so every proxy
// variable is removed for the whole test program; tests that want a proxy
// set one themselves.
#include <gtest/gtest.h>

#include <memory>

#include "scoped_environment.hpp"

namespace quellan::test {
namespace {

class ProxyFreeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    environment_ = std::make_unique<ScopedEnvironment>();
    for (const auto& name : PROXY_VARIABLES) environment_->unset(name);
  }
  void TearDown() override { environment_.reset(); }

 private:
  std::unique_ptr<ScopedEnvironment> environment_;
};

[[maybe_unused]] ::testing::Environment* const proxy_free_environment =
    ::testing::AddGlobalTestEnvironment(new ProxyFreeEnvironment);

}  // namespace
}  // namespace quellan::test
