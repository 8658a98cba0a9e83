// Errors as values: Result<T> holds a value or an error text; Status holds nothing or an error.
//
// Both are [[nodiscard]]: a caller looks at the outcome, or says with a cast to void (and a
// comment) why it does not. Reading the value of a Result that holds an error (value(), ->, *)
// is a programming fault: it throws std::logic_error naming the error, never reads an empty value.
//
//   Result<Json> doc = parseJson(text);
//   if (!doc.ok()) return Error{"bad reply: " + doc.error()};
//   use(*doc);
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace velkin {

struct Error {
  std::string text;
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : error_(std::move(e.text)), failed_(true) {}  // NOLINT: implicit by design
  static Status success() { return {}; }

  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error e) : error_(std::move(e.text)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  const T& value() const& { return checked(); }
  T& value() & { return checked(); }
  T&& value() && { return std::move(checked()); }
  const T* operator->() const { return &checked(); }
  T* operator->() { return &checked(); }
  const T& operator*() const& { return checked(); }
  T& operator*() & { return checked(); }
  const std::string& error() const { return error_; }
  T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
  T valueOr(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }

 private:
  const T& checked() const {
    if (!value_) throw std::logic_error("value of a failed Result read: " + error_);
    return *value_;
  }
  T& checked() { return const_cast<T&>(std::as_const(*this).checked()); }

  std::optional<T> value_;
  std::string error_;
};

}  // namespace velkin
