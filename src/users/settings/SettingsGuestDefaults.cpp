// The guest profile's saved defaults: it starts every use from the state the administrator saved.

#include "users/Settings.h"

#include "foundation/storage/PropertyList.h"
#include "users/User.h"
#include "users/settings/SettingsServices.h"

namespace vu {

void Settings::saveAsDefaults()
{
    if (m_user->type() != UserType::guest)
        return;
    auto file = defaultsFileURL();
    auto data = PropertyList::data(platform::Value(m_prefs));
    if (file && data)
        writeFile(*file, *data);
    SettingsServices::shared().saveStoreDefaults(*m_user);
}

void Settings::restoreGuestDefaults()
{
    if (m_user->type() != UserType::guest)
        return;
    std::optional<platform::Value> saved;
    if (auto file = defaultsFileURL())
        saved = PropertyList::read(*file);
    if (!saved || !saved->isDictionary())
        saved = PropertyList::load(defaultSettingsName(), "plist");
    if (saved && saved->isDictionary()) {
        m_prefs = std::move(*saved->dictionary());
        m_uiKeyboardCommands.reset();
    }
    SettingsServices::shared().restoreStoreDefaults(*m_user);
}

void Settings::resetGuestSession()
{
    if (m_user->type() != UserType::guest)
        return;
    auto& services = SettingsServices::shared();
    services.deleteWebsiteData(*m_user, WebsiteDataDeletion::all, [] { });
    services.clearItems(*m_user, UserStore::history);
    services.closeAllTabs(*m_user);
    for (auto store : { UserStore::searchHistory, UserStore::tabsHistory, UserStore::forms })
        services.clearItems(*m_user, store);
    services.releaseSharedDownloadFolders(*m_user);
    restoreGuestDefaults();
}

} // namespace vu
