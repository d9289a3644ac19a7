// The export manager of a user. User declares it; it lives here because the manager belongs to
// the accounts, which come after the users.

#include "models/accounts/ExportImportManager.h"
#include "users/User.h"

namespace vu {

ExportImportManager& User::exportImportManager()
{
    if (!m_exportImportManager)
        m_exportImportManager = std::make_unique<ExportImportManager>(*this);
    return static_cast<ExportImportManager&>(*m_exportImportManager);
}

} // namespace vu
