#pragma once
// A service's own refusal of an operation (as opposed to a failure of the
// database or the device store). Screens show what() behind their prefix.

#include <stdexcept>
#include <string>

namespace tallyvo {

class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const std::string& message) : std::runtime_error(message) {}
};

// The stock services word their refusals as "Exception: " and the message.
inline ServiceError stockRefusal(const std::string& message) {
    return ServiceError("Exception: " + message);
}

}  // namespace tallyvo
