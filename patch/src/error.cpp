/*
 * Escapes control characters whenever a link enters an error's chain, so render_error only has to
 * join the links.
 */
#include "patch/src/error.hpp"

#include "patch/src/escape_controls.hpp"

namespace quellan {

EngineError::EngineError(std::string text) { links_.push_back(escape_controls(text)); }

EngineError EngineError::message(std::string_view template_text,
                                 std::initializer_list<std::string_view> args) {
  return EngineError(fill_template(template_text, args));
}

EngineError EngineError::wrap(std::string text) { return EngineError(std::move(text)); }

EngineError EngineError::with_context(std::string context) && {
  // The front is the outermost place: "disk full" put under "writing a" renders as "writing a:
  // disk full".
  links_.insert(links_.begin(), escape_controls(context));
  return std::move(*this);
}

std::string render_error(const EngineError& error) {
  std::string line;
  const auto& links = error.links();
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (i > 0) line += ": ";
    line += links[i];
  }
  return line;
}

std::string fill_template(std::string_view template_text,
                          std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(template_text.size() + 64);
  const auto* next = args.begin();
  for (std::size_t i = 0; i < template_text.size(); ++i) {
    // Only the template is scanned, so a "{}" inside an argument stays literal. "{} of {}" with
    // the single argument "3" gives "3 of {}".
    if (template_text[i] == '{' && i + 1 < template_text.size() && template_text[i + 1] == '}' &&
        next != args.end()) {
      out += escape_controls(*next++);
      // Steps onto the closing brace, which the loop's own increment then passes.
      ++i;
    } else {
      out += template_text[i];
    }
  }
  return out;
}

}  // namespace quellan
