// A TCP port on 127.0.0.1 that nothing listens on: connecting to it is
// refused at once, the way an unreachable site's server answers.
#pragma once

namespace quellan::test {

// Bound once to get an ephemeral port and released again; nothing else on
// this machine is expected to take it in the short time a test uses it.
[[nodiscard]] int unused_port();

}  // namespace quellan::test
