/*
 * Splits a subcommand's arguments into named options and positionals by a table of rules, and
 * parses bounded decimal numbers. The parsed result holds views into the caller's argument text,
 * not copies, so that text must outlive it. Lookups scan the options in the order given.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>

namespace quellan::site {

std::optional<std::string_view> ParsedOptions::value(std::string_view name) const {
  for (const auto& [given, text] : given_) {
    if (given == name) return text;
  }
  return std::nullopt;
}

std::vector<std::string_view> ParsedOptions::values(std::string_view name) const {
  std::vector<std::string_view> found;
  for (const auto& [given, text] : given_) {
    if (given == name) found.push_back(text);
  }
  return found;
}

// Tells only whether the name was given, so it also holds for an option with an empty value.
bool ParsedOptions::flag(std::string_view name) const { return value(name).has_value(); }

Result<ParsedOptions> parse_options(Args args, std::span<const OptionRule> rules) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A single dash does not make an option: "-x" is kept as a positional.
    if (!arg.starts_with("--")) {
      parsed.positionals_.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Without '=' the position is npos and substr takes the whole argument. Only the first '='
    // splits, so "--out=a=b" gives the value "a=b".
    const std::string_view name = arg.substr(0, equals);
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const OptionRule& s) { return s.name == name; });
    if (rule == rules.end()) return EngineError::message("unknown option {}", {name});
    if (!rule->repeatable && parsed.flag(name)) return EngineError::message("option {} is given twice", {name});

    std::string_view value;
    if (!rule->takes_value) {
      if (equals != std::string_view::npos) {
        return EngineError::message("option {} takes no value", {name});
      }
    } else if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, so "--out --json" sets --out to "--json";
      // the increment keeps it from being read again as an option.
      value = args[++i];
    } else {
      return EngineError::message("option {} needs a value", {name});
    }
    parsed.given_.emplace_back(name, value);
  }
  return parsed;
}

std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t low,
                                                std::uint64_t high) {
  // The empty test is needed because all_of is true for no characters.
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Digits too large for 64 bits end here: 18446744073709551616 yields no number instead of
  // wrapping to 0.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (number < low || number > high) return std::nullopt;
  return number;
}

}  // namespace quellan::site
