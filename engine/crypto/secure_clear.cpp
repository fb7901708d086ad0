// OpenSSL's cleanse is the portable memset the optimiser may not remove.
#include "engine/crypto/secure_clear.h"

#include <openssl/crypto.h>

namespace norvane::engine {

void SecureClear(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace norvane::engine
