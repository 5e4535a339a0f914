// EngineError and Result<T>: how every fallible operation of the format
// library and the engine reports failure.
//
// An EngineError is a chain of owned text links, outermost first: at most a
// context message and its cause. It is made in one of three ways:
//   EngineError::wrap(text)    a lower layer's failure taken over unchanged
//                              (an OS error, curl, zstd, the JSON reader);
//   add_context(result, make)  a failure put under a context message, which is
//                              built only when there is a failure;
//   EngineError::message(...)  a message raised from a template.
// Callers never inspect an error beyond render_error().
//
// Every link is shown to the player, so each one is held with its control
// characters written out (escape_controls): a site's paths, ids and answers,
// an OS or library text, none of them can reach a terminal or the window
// raw. Our own templates hold none, so they read as written.
#pragma once

#include <cassert>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quellan {

class EngineError {
 public:
  // A message of our own: `template_text` with each "{}" replaced, in order,
  // by the next argument ("chunk {} arrived corrupted", {id}), see fill_template.
  static EngineError message(std::string_view template_text,
                             std::initializer_list<std::string_view> args = {});
  // A lower layer's failure, its text kept as it is.
  static EngineError wrap(std::string text);

  // This error under a context message (the new outermost link).
  [[nodiscard]] EngineError with_context(std::string context) &&;

  // The links, outermost first.
  [[nodiscard]] const std::vector<std::string>& links() const { return links_; }

 private:
  explicit EngineError(std::string text);
  std::vector<std::string> links_;
};

// The player's one line: the links joined by ": ".
[[nodiscard]] std::string render_error(const EngineError& error);

// A message: each "{}" of `template_text` replaced, in order, by the next
// argument with its control characters written out (escape_controls).
// Extra arguments are ignored; missing ones leave "{}" as it is. For texts
// that are shown, never for URLs or paths that are used.
[[nodiscard]] std::string fill_template(std::string_view template_text,
                                        std::initializer_list<std::string_view> args);

// The result of a fallible operation: a value or an EngineError.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(EngineError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const EngineError& error() const& { assert(!ok()); return std::get<1>(state_); }
  EngineError&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, EngineError> state_;
};

// A result with no value: success, or an EngineError.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(EngineError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const EngineError& error() const& { assert(!ok()); return *error_; }
  EngineError&& error() && { assert(!ok()); return std::move(*error_); }

 private:
  std::optional<EngineError> error_;
};

// Returns `result` unchanged on success; on failure puts its error under the
// context message `make_context()`, which is only called then.
template <class T, class MakeContext>
[[nodiscard]] Result<T> add_context(Result<T> result, MakeContext&& make_context) {
  if (result.ok()) return result;
  return std::move(result).error().with_context(std::string(make_context()));
}

}  // namespace quellan
