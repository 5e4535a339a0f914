/*
 * Words errno values through the standard system category, with ENOMEM for exhausted memory.
 */
#include "files/os_error.hpp"

namespace quellan {

std::string system_message(int errnum) { return std::system_category().message(errnum); }

EngineError out_of_memory() { return os_error(ENOMEM); }

}  // namespace quellan
