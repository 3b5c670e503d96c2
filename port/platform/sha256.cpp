/*
 * Streams chunks through one OpenSSL digest context, with ok_ gating each step: after a failure or
 * a Finish, later calls return false.
 */
#include "port/platform/sha256.h"

#include <openssl/evp.h>

namespace port {

Sha256::Sha256() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    context_ = context;
    ok_ = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
}

// Freeing a null context is a no-op, so a failed allocation needs no check.
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

bool Sha256::Update(const void* data, size_t size) {
    if (!ok_) return false;
    // An empty chunk skips OpenSSL, so data may be null when size is 0.
    if (size != 0 && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size) != 1) ok_ = false;
    return ok_;
}

bool Sha256::Finish(Digest& digest) {
    if (!ok_) return false;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest.data(), &size) != 1 ||
        size != digest.size())
        ok_ = false;
    const bool done = ok_;
    ok_ = false;  // finished: no more input
    return done;
}

}  // namespace port
