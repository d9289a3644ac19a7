/*
 * Builds the settings a session starts from. The private constructor fills in only the two
 * folders, both taken from the system's temporary folder, and leaves the cookie and credential
 * stores null. The factories then set the stores; the background one starts from the default
 * settings and adds its identifier.
 */
#include "platform/net/URLSessionConfiguration.h"

namespace platform {

namespace {

std::filesystem::path temporaryFolder()
{
    // Passing an error code keeps a failed lookup from throwing; /tmp stands in then.
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

} // namespace

URLSessionConfiguration::URLSessionConfiguration()
    : m_backgroundStorageFolder(temporaryFolder() / "VuredUvaraz-BackgroundSessions")
    , m_downloadsFolder(temporaryFolder())
{
}

URLSessionConfiguration URLSessionConfiguration::defaultConfiguration()
{
    URLSessionConfiguration configuration;
    configuration.m_httpCookieStorage = HTTPCookieStorage::shared();
    configuration.m_urlCredentialStorage = URLCredentialStorage::shared();
    return configuration;
}

URLSessionConfiguration URLSessionConfiguration::ephemeral()
{
    URLSessionConfiguration configuration;
    configuration.m_httpCookieStorage = std::make_shared<HTTPCookieStorage>();
    configuration.m_urlCredentialStorage = std::make_shared<URLCredentialStorage>();
    return configuration;
}

URLSessionConfiguration URLSessionConfiguration::background(std::string identifier)
{
    URLSessionConfiguration configuration = defaultConfiguration();
    configuration.m_identifier = std::move(identifier);
    return configuration;
}

} // namespace platform
