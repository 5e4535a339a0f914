// The command-line options of a subcommand: "--name VALUE" (or
// "--name=VALUE") for options with a value, "--name" for flags, and
// positional arguments in between. A repeatable option may be given any
// number of times; any other at most once. Problems come back as one message for
// the usage error: "unknown option {}", "option {} needs a value",
// "option {} takes no value", "option {} is given twice".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "patch/src/error.hpp"

namespace quellan::site {

struct OptionRule {
  std::string_view name;  // with its dashes: "--port"
  bool takes_value = false;
  bool repeatable = false;
};

class ParsedOptions {
 public:
  // The value of an option with a value, if it was given.
  [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const;
  // Every value of a repeatable option, in the order given.
  [[nodiscard]] std::vector<std::string_view> values(std::string_view name) const;
  // Whether a flag was given.
  [[nodiscard]] bool flag(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string_view>& positionals() const { return positionals_; }

 private:
  friend Result<ParsedOptions> parse_options(Args args, std::span<const OptionRule> rules);

  std::vector<std::pair<std::string_view, std::string_view>> given_;  // name, value ("" for a flag)
  std::vector<std::string_view> positionals_;
};

// Splits `args` by `rules`. Anything starting with "--" must be one of them.
[[nodiscard]] Result<ParsedOptions> parse_options(Args args, std::span<const OptionRule> rules);

// `text` as a whole number from `low` to `high`, written in decimal digits
// only; nothing else (no sign, no space, no suffix) is accepted.
[[nodiscard]] std::optional<std::uint64_t> parse_whole_number(std::string_view text,
                                                              std::uint64_t low,
                                                              std::uint64_t high);

}  // namespace quellan::site
