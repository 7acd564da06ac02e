/*
 * Encrypts and decrypts small strings with libsodium secretbox under a per-user key kept in the
 * configuration folder, and wraps libsodium's base64 codec. Each protect or unprotect call
 * initialises libsodium once, loads the key (creating it on first use), uses it, and then wipes
 * its local copy. A protected blob is the random nonce followed by the MAC and the ciphertext.
 */
#include "platform/system/protect.h"

#include "platform/system/debug.h"
#include "platform/system/fd_io.h"
#include "platform/system/paths.h"
#include "platform/system/thread_annotations.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace sys {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Reads the user's key, making it first when there is none. Two processes
// making it at once agree: the key file is created exclusively, complete,
// under a temporary name and then linked into place.
std::optional<Key> LoadOrCreateKey()
{
    // The static mutex serialises this process's threads; the exclusive temp file and the link
    // step handle other processes.
    static Mutex lock;
    MutexLock guard(lock);

    std::string folder = UserConfigFolder();
    if (folder.empty()) {
        DebugOutput("protect: no configuration folder for the key (neither $XDG_CONFIG_HOME nor $HOME)");
        return std::nullopt;
    }
    // The result is ignored; the open below reports any problem with the folder.
    CreateFolders(folder, 0700);
    const std::string path = folder + "/protect.key";

    // A second pass covers the case where another process links its key between this process's
    // open and its link.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            Key key;
            bool ok = ReadExact(fd, key.data(), key.size());
            ::close(fd);
            if (ok) {
                return key;
            }
            DebugOutput("protect: key file is unreadable or short");
            return std::nullopt;
        }
        if (errno != ENOENT) {
            DebugPrintf("protect: key file %s cannot be opened: %s", path.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        Key key;
        crypto_secretbox_keygen(key.data());
        // The pid suffix keeps concurrent creators from sharing a temp name, and O_EXCL refuses a
        // leftover file.
        std::string temp = path + ".new." + std::to_string(::getpid());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            DebugPrintf("protect: key file %s cannot be created: %s", temp.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        bool ok = WriteExact(fd, key.data(), key.size()) && ::fsync(fd) == 0;
        ::close(fd);
        // Unlike rename, link fails with EEXIST when a key is already in place rather than
        // replacing it.
        if (ok && ::link(temp.c_str(), path.c_str()) == 0) {
            ::unlink(temp.c_str());
            return key;
        }
        ::unlink(temp.c_str());
        if (!ok) {
            DebugPrintf("protect: key file %s could not be written", temp.c_str());
            return std::nullopt;
        }
        // Another process linked its key first: read that one.
    }
    return std::nullopt;
}

bool SodiumReady()
{
    // The function-local static runs sodium_init once and caches its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<std::string> ProtectData(const std::string& plain)
{
    if (!SodiumReady()) {
        DebugOutput("protect: libsodium could not be initialised");
        return std::nullopt;
    }
    std::optional<Key> key = LoadOrCreateKey();
    if (!key) {
        return std::nullopt;
    }
    std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    // The nonce is written at the front of the blob and read from there by crypto_secretbox_easy.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), out, key->data());
    sodium_memzero(key->data(), key->size());
    return blob;
}

std::optional<std::string> UnprotectData(const std::string& blob)
{
    // With 24-byte nonces and 16-byte MACs, any blob under 40 bytes is rejected.
    if (!SodiumReady() || blob.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    std::optional<Key> key = LoadOrCreateKey();
    if (!key) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    std::string plain(blob.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // A wrong key or an altered blob fails verification and yields nothing.
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
        in + crypto_secretbox_NONCEBYTES, blob.size() - crypto_secretbox_NONCEBYTES, in, key->data());
    sodium_memzero(key->data(), key->size());
    if (rc != 0) {
        return std::nullopt;
    }
    return plain;
}

bool MayBeProtected(const std::string& blob)
{
    // This is only a length check; it cannot tell a protected blob from any other string of that
    // size.
    return blob.size() >= crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
}

std::string ToBase64(const std::string& bytes)
{
    if (!SodiumReady()) {
        return {};
    }
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(
        text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
    // ENCODED_LEN counts a terminating zero, and this resize drops it.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

std::optional<std::string> FromBase64(const std::string& text)
{
    if (!SodiumReady()) {
        return std::nullopt;
    }
    // Every 4 characters decode to at most 3 bytes; for 8 characters, 6 are needed and 9 are
    // allocated.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // end must reach the end of the text, so trailing or invalid characters make the whole input
    // fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

} // namespace sys
