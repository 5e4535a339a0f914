// How a quellan-site subcommand ends: its failure as one line on standard
// error, or its output flushed.
#pragma once

#include "patch/src/error.hpp"

namespace quellan::site {

// Prints "quellan-site: {error}" on standard error and returns 1.
int report_failure(const EngineError& error);

// Flushes standard output; returns 0, or reports a failed write and returns 1
// (a full disk must not pass for a complete listing).
int finish_output();

}  // namespace quellan::site
