#pragma once
// The one error type of every legacy reader: which element of the file was
// wrong, what was found there and what was expected.

#include <stdexcept>
#include <string>

namespace Dozud {

class FileFormatException : public std::runtime_error {
public:
    FileFormatException(const std::string& element, const std::string& unexpected, const std::string& expecting)
        : std::runtime_error(element + " : unexpected '" + unexpected + "', expecting '" + expecting + "'"),
          element(element),
          unexpected(unexpected),
          expecting(expecting) {}

    std::string element, unexpected, expecting;
};

}  // namespace Dozud
