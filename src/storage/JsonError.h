#pragma once
// The one exception type of the JSON library: parse failures, conversion
// failures and serializer limits all carry a message naming the problem.

#include <stdexcept>
#include <string>

namespace Jsonf {

class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& message) : std::runtime_error(message), message_(message) {}

    // The whole message. It may end in a NUL character (the parser names the
    // end of the text that way), which what() cannot show.
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace Jsonf
