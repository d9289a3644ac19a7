#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <span>

namespace platform {

// A digest fed piece by piece, for data too large to hold at once (a downloaded file). It
// gives the same bytes as md5, sha1 and sha256 of the whole.
class DigestState {
public:
    enum class Algorithm { MD5, SHA1, SHA256 };

    explicit DigestState(Algorithm);
    ~DigestState();
    DigestState(const DigestState&) = delete;
    DigestState& operator=(const DigestState&) = delete;

    Algorithm algorithm() const { return m_algorithm; }
    void update(std::span<const std::uint8_t>);
    // The digest of everything fed; the state starts again empty afterwards.
    Data finalize();

private:
    struct Context;
    Algorithm m_algorithm;
    std::unique_ptr<Context> m_context;
};

} // namespace platform
