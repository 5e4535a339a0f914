#include "test_display.hpp"

#include "xvfb_server.hpp"

namespace quellan::testing {
namespace {

class XvfbDisplay final : public TestDisplay {
 public:
  explicit XvfbDisplay(std::unique_ptr<XvfbServer> server) : server_(std::move(server)) {}

 private:
  std::unique_ptr<XvfbServer> server_;
};

}  // namespace

std::unique_ptr<TestDisplay> TestDisplay::open(std::string& why) {
  auto server = XvfbServer::start(why);
  if (!server) {
    why = "Xvfb cannot start, so no window can be opened: " + why;
    return nullptr;
  }
  return std::make_unique<XvfbDisplay>(std::move(server));
}

}  // namespace quellan::testing
