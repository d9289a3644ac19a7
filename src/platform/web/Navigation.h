#pragma once

#include "platform/net/URLRequest.h"

#include <cstdint>

namespace platform {

// One load a web view started: the object its delegate calls name, so that the events of a
// superseded load can be told from those of the current one.
class Navigation {
public:
    Navigation(std::uint64_t identifier, URLRequest request)
        : m_identifier(identifier)
        , m_initialRequest(std::move(request))
    {
    }

    std::uint64_t identifier() const { return m_identifier; }
    // The request the load started with, before redirects.
    const URLRequest& initialRequest() const { return m_initialRequest; }

private:
    std::uint64_t m_identifier;
    URLRequest m_initialRequest;
};

} // namespace platform
