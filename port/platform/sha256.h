#pragma once
// SHA-256 over OpenSSL's libcrypto, fed in chunks.
#include <array>
#include <cstddef>
#include <cstdint>

namespace port {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();  // check Ok() before use
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool Ok() const { return ok_; }
    // Each returns false once any step has failed; the failure stays.
    bool Update(const void* data, size_t size);
    bool Finish(Digest& digest);

private:
    void* context_ = nullptr;  // EVP_MD_CTX
    bool ok_ = false;
};

}  // namespace port
