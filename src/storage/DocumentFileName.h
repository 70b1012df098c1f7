#pragma once
// Document ids become file names one-to-one. Bytes outside a safe set are
// written as %XX (upper-case hexadecimal), and so are a leading '.', a
// trailing '.' or blank, and the first letter of a name the Windows file
// systems reserve (CON, NUL, COM1, ...), so no id can name a separator, "..",
// a hidden or temporary file, or a device. Ids made of letters, digits and
// the usual punctuation (as the catalogue's are) keep their text as the name.
//
// Decoding accepts only canonical names (those that Encode produces), so
// every file name stands for at most one id and back.

#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Storage {

// Throws std::invalid_argument naming the id when it is empty or its name
// would exceed the 255-byte file name limit.
std::string EncodeDocumentId(std::string_view id);
// Nothing when the name is not the canonical form of any id.
std::optional<std::string> DecodeDocumentFileName(std::string_view fileName);

}  // namespace Lumavell::Storage
