// The download manager of a user. User declares it; it lives here because the downloads come
// after the users.

#include "models/downloads/DownloadManager.h"
#include "users/User.h"

namespace vu {

DownloadManager& User::downloadManager()
{
    if (!m_downloadManager)
        m_downloadManager = std::make_unique<DownloadManager>(*this, folder());
    return static_cast<DownloadManager&>(*m_downloadManager);
}

} // namespace vu
