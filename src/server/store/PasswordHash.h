#pragma once
// Password hashes for the service's accounts: scrypt with a random 16-byte
// salt, written with their own cost so that it can be raised later, as
// "scrypt$<log2 N>$<r>$<p>$<salt hex>$<key hex>". The password itself is
// never kept.

#include <string>
#include <string_view>

namespace Lumavell::Server {

std::string HashPassword(std::string_view password, int logN);
// Constant-time in the key's bytes; false for a hash it cannot read, or whose
// cost lies outside what the service would ever make (so that a damaged row
// cannot make one login take minutes).
bool VerifyPassword(std::string_view password, std::string_view stored);

}  // namespace Lumavell::Server
