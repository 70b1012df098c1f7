#pragma once
// Names of files in the web cache. A request made by address is kept under
// the MD5 of the whole address plus the address's own extension, so two
// different ".../cover.jpg" are two files and the extension still tells what
// the file is. Keys given by the service (a MIDI's hash) are used as they
// are, but only when they are plain file names.

#include <string>
#include <string_view>

namespace Lumavell::Net {

// 32 hexadecimal digits, then the extension of the address's last path
// segment (".jpg"; none when it has none or it is not a short alphanumeric
// one). The query and fragment belong to the hashed address but never to the
// extension.
std::string CacheKeyFromUrl(std::string_view url);

// Not empty, not "." or "..", no '/' or '\\', no control characters, and not
// a name the atomic writer uses for its temporary files.
bool IsPlainFileName(std::string_view key);

// "http://" or "https://" (any letter case): the only addresses the cache fetches.
bool IsWebAddress(std::string_view url);

}  // namespace Lumavell::Net
