// quellan-torture: the crash-consistency torture's helper, one subcommand
// each (see torture_main.cpp for their arguments). Each returns the process's
// exit status: 0 for success, 1 for a failed check, 2 for bad arguments.
#pragma once

#include <span>
#include <string_view>

namespace quellan::torture {

using Args = std::span<const std::string_view>;

int run_publish(Args args);
int run_serve(Args args);
int run_run(Args args);
int run_check(Args args);
int run_check_file(Args args);
int run_bytes(Args args);
int run_leave_parts(Args args);
int run_changed_bytes(Args args);

}  // namespace quellan::torture
