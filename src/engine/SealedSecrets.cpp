/*
 * Encrypts small named secrets into one file each and decrypts them again. Store and Load both
 * check the name and then get the key through ReadKey; only Store goes on to CreateKey, and only
 * when there is no key file yet. Seal joins marker, nonce, ciphertext and tag in that order, and
 * Open takes them apart by the same sizes. The helpers return an empty optional on failure and
 * leave any logging to the public methods.
 */
#include "engine/SealedSecrets.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

namespace Lumavell::Engine {

namespace {

constexpr std::size_t KEY_BYTES = 32;
constexpr std::size_t NONCE_BYTES = 12;
constexpr std::size_t TAG_BYTES = 16;
constexpr std::string_view MAGIC = "LVS1";
constexpr std::size_t MAX_SECRET_BYTES = 4096;

using Key = std::array<unsigned char, KEY_BYTES>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The name becomes part of a file name, so '/' and '.' must stay out of the allowed set: "../X"
// fails on its first character. The length is 1 to 64.
bool IsName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Closes the descriptor on whichever path ReadKey or CreateKey returns. It cannot be copied, since
// two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The key, when its file is a plain file of ours that nobody else may touch.
// `why` says what is wrong otherwise (empty: there is no key file).
std::optional<Key> ReadKey(const std::filesystem::path& file, std::string& why) {
    // The checks below use this open descriptor and not the path, so they describe the very file
    // the key is read from, even if the path is replaced meanwhile.
    Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file leaves why empty, which lets Store create a key. Any other error, such as
        // ELOOP for a link, sets a reason and so prevents that.
        if (errno != ENOENT) why = "cannot be opened (or is a link)";
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "is not a plain file";
        return std::nullopt;
    }
    if (info.st_uid != ::geteuid()) {
        why = "belongs to another user";
        return std::nullopt;
    }
    // The mask covers the group and other bits: 0600 passes, while 0640 leaves 040 and is refused.
    if ((info.st_mode & 077) != 0) {
        why = "may be read or written by other users";
        return std::nullopt;
    }
    Key key{};
    // The size must match exactly, so a longer file is refused instead of being cut to 32 bytes.
    if (info.st_size != static_cast<off_t>(KEY_BYTES) ||
        ::read(fd.get(), key.data(), KEY_BYTES) != static_cast<ssize_t>(KEY_BYTES)) {
        why = "is not a key";
        return std::nullopt;
    }
    return key;
}

// A new key in a new file, created readable by the user only; never over an
// existing file (a link planted there is refused, not followed).
std::optional<Key> CreateKey(const std::filesystem::path& file) {
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
    // O_EXCL makes the open fail when the path is taken: overwriting a key would make the secrets
    // sealed under it unreadable.
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return std::nullopt;
    const bool written = ::write(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fsync(fd.get()) == 0;
    // A partly written key would be refused by ReadKey from then on and, since it exists, keep
    // Store from making a new one, so it is removed.
    if (!written) {
        ::unlink(file.c_str());
        return std::nullopt;
    }
    return key;
}

// The result is 4 marker bytes, 12 nonce bytes, the ciphertext and a 16-byte tag. GCM ciphertext
// is as long as its input, so a 10-byte secret gives 42 bytes.
std::optional<std::vector<unsigned char>> Seal(const Key& key, std::string_view name, std::string_view secret) {
    std::vector<unsigned char> out(MAGIC.begin(), MAGIC.end());
    std::array<unsigned char, NONCE_BYTES> nonce{};
    // Drawn anew for each call: repeating a nonce under the same key breaks GCM's protection.
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
    out.insert(out.end(), nonce.begin(), nonce.end());
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // The update with a null output adds the name as associated data: the tag covers it, but it is
    // not part of the output. It must come before the secret. No call sets the nonce length, as 12
    // bytes is the default for GCM.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(name.data()),
                          static_cast<int>(name.size())) != 1) {
        return std::nullopt;
    }
    const std::size_t start = out.size();
    out.resize(start + secret.size() + TAG_BYTES);
    // The order matters: the update sets length to the bytes written, the final call completes the
    // tag, and only then can the tag be fetched into the last 16 bytes.
    if (EVP_EncryptUpdate(ctx.get(), out.data() + start, &length, reinterpret_cast<const unsigned char*>(secret.data()),
                          static_cast<int>(secret.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + start + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, out.data() + start + secret.size()) != 1) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Open(const Key& key, std::string_view name, const std::vector<std::uint8_t>& sealed) {
    const std::size_t header = MAGIC.size() + NONCE_BYTES;
    // Besides refusing foreign files, this keeps the unsigned textBytes from wrapping: 31 bytes
    // less 16 of header and 16 of tag would become the largest size_t.
    if (sealed.size() < header + TAG_BYTES || !std::equal(MAGIC.begin(), MAGIC.end(), sealed.begin())) {
        return std::nullopt;
    }
    const unsigned char* nonce = sealed.data() + MAGIC.size();
    const std::size_t textBytes = sealed.size() - header - TAG_BYTES;
    // A copy, because the control call takes a non-const pointer and sealed is const.
    std::vector<unsigned char> tag(sealed.end() - TAG_BYTES, sealed.end());
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    std::string out(textBytes, '\0');
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(name.data()),
                          static_cast<int>(name.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, sealed.data() + header,
                          static_cast<int>(textBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) != 1) {
        return std::nullopt;
    }
    // The tag check: a changed byte anywhere (or another name) opens nothing.
    int finalLength = 0;
    // Until this succeeds the text in out is unverified, so it is returned only afterwards.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + length, &finalLength) != 1) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::filesystem::path SealedSecrets::SealedFile(std::string_view name) const {
    return folder_ / (std::string(name) + SEALED_SUFFIX);
}

bool SealedSecrets::Store(std::string_view name, std::string_view secret) const {
    if (!IsName(name) || secret.size() > MAX_SECRET_BYTES) {
        Systemf::Log::Warning("A secret named \"" + std::string(name) + "\" cannot be stored");
        return false;
    }
    std::string why;
    std::optional<Key> key = ReadKey(KeyFile(), why);
    // A key file that exists but was refused has set why; it is left as it is and the store fails.
    if (!key && why.empty()) key = CreateKey(KeyFile());
    if (!key) {
        Systemf::Log::Warning("The password is not remembered: the key file " + KeyFile().string() + " " +
                              (why.empty() ? "cannot be made" : why));
        return false;
    }
    std::optional<std::vector<unsigned char>> sealed = Seal(*key, name, secret);
    if (!sealed) {
        Systemf::Log::Warning("The password is not remembered: it could not be sealed");
        return false;
    }
    try {
        Systemf::WriteFileAtomically(SealedFile(name), std::as_bytes(std::span(*sealed)));
        std::filesystem::permissions(SealedFile(name),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    } catch (const std::exception& e) {
        Systemf::Log::Warning(std::string("The password is not remembered: ") + e.what());
        return false;
    }
    return true;
}

std::optional<std::string> SealedSecrets::Load(std::string_view name) const {
    if (!IsName(name)) return std::nullopt;
    std::error_code error;
    // Having nothing remembered is an ordinary case, so it gives no warning.
    if (!std::filesystem::exists(SealedFile(name), error)) return std::nullopt;
    std::string why;
    // No key is created here: a new one could not open what an earlier one sealed.
    const std::optional<Key> key = ReadKey(KeyFile(), why);
    if (!key) {
        Systemf::Log::Warning("The remembered password cannot be read: the key file " + KeyFile().string() + " " +
                              (why.empty() ? "is missing" : why));
        return std::nullopt;
    }
    std::optional<std::string> secret;
    try {
        // Sealing adds 32 bytes, so a limit of 4096 + 64 has room for the largest secret Store
        // accepts.
        secret = Open(*key, name, Systemf::ReadFileBytes(SealedFile(name), MAX_SECRET_BYTES + 64));
    } catch (const std::exception& e) {
        Systemf::Log::Warning(std::string("The remembered password cannot be read: ") + e.what());
        return std::nullopt;
    }
    if (!secret) Systemf::Log::Warning("The remembered password does not open with this installation's key");
    return secret;
}

// The key file stays, as other names may be sealed under it. With the error_code overload an
// absent file does not throw.
void SealedSecrets::Delete(std::string_view name) const {
    if (!IsName(name)) return;
    std::error_code error;
    std::filesystem::remove(SealedFile(name), error);
}

}  // namespace Lumavell::Engine
