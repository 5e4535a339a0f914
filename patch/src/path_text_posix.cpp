#include "patch/src/path_text.hpp"

namespace quellan {

// A path is its bytes here, and the tool writes them as they are.
std::string path_text(const std::filesystem::path& path) { return path.native(); }

}  // namespace quellan
