#pragma once

#include <cstdint>
#include <stdexcept>

#include "toolkit/Format.h"

namespace Systemf {

struct Assert {
    // Throws std::logic_error "Assertion failed, expecting {0} but got {1}".
    static void Equal(std::int32_t expected, std::int32_t actual) {
        if (expected != actual) {
            throw std::logic_error(Format("Assertion failed, expecting {0} but got {1}", expected, actual));
        }
    }
};

}  // namespace Systemf
