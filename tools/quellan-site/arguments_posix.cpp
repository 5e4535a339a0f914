/*
 * Copies the arguments after the program name; argc 0 gives none.
 */
#include "arguments.hpp"

namespace quellan::site {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace quellan::site
