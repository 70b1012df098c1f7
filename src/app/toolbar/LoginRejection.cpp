/*
 * Compares the whole error text exactly, so a longer or differently cased message gives false.
 */
#include "app/toolbar/LoginRejection.h"

namespace Lumavell::Levels::Toolbar {

bool IsCredentialsRejected(std::string_view error) { return error == WRONG_CREDENTIALS; }

}  // namespace Lumavell::Levels::Toolbar
