#pragma once
// A script failure seen from C++: the interpreter's message and, when the failure happened
// inside a protected call, the script's traceback at the point of the error.
#include <exception>
#include <string>

namespace lua {

class Error : public std::exception {
 public:
  explicit Error(std::string message, std::string traceback = {});
  // The message, then the traceback on the following lines.
  const char* what() const noexcept override { return full_.c_str(); }
  const std::string& message() const { return message_; }
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
  std::string full_;
};

}  // namespace lua
