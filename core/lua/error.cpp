/*
 * Joins message and traceback once at construction, so what() only returns a stored string.
 */
#include "core/lua/error.h"

#include <utility>

namespace lua {

Error::Error(std::string message, std::string traceback)
    : message_(std::move(message)), traceback_(std::move(traceback)) {
  full_ = traceback_.empty() ? message_ : message_ + "\n" + traceback_;
}

}  // namespace lua
