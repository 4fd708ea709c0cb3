// Exception classes shared by every layer: the plain Exception with its message,
// conversion errors, database errors and the silent abort that front ends do not report.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A text could not be converted to a number, a date or another kind.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A database-level failure; the access layer derives its own errors from it.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A silent abort: handlers let it pass and front ends show nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

// Raises EAbort.
[[noreturn]] void Abort();
