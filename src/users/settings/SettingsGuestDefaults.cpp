// The guest profile's saved defaults: it starts every use from the state the administrator saved.

#include "users/Settings.h"

#include "users/collections/ItemsCollection.h"
#include "foundation/storage/PropertyList.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <array>

namespace vu {

namespace {

    // The guest's stores with saved defaults, in the order both operations visit them.
    constexpr std::array kDefaultsStores { UserStore::serverTrusts, UserStore::searchEngines, UserStore::bookmarks,
        UserStore::quickstarter, UserStore::motionPermissions, UserStore::capturePermissions, UserStore::textSizes,
        UserStore::darkModes, UserStore::browserIds, UserStore::filters, UserStore::cookieFilters,
        UserStore::universalLinks };

} // namespace

// Writes the guest's present settings and stores to the places that restoreGuestDefaults() reads
// later. Other user types are left alone.
void Settings::saveAsDefaults()
{
    if (m_user->type() != UserType::guest)
        return;
    auto file = defaultsFileURL();
    auto data = PropertyList::data(platform::Value(m_prefs));
    // A missing location or failed conversion skips this file only; the stores below are still
    // saved.
    if (file && data)
        writeFile(*file, *data);
    for (auto store : kDefaultsStores) {
        auto* collection = m_user->collection(store);
        // A store without a collection object is left to UserServices, and restoring makes the
        // same split.
        if (!collection) {
            UserServices::current().saveStoreDefaults(*m_user, store);
            continue;
        }
        auto copy = collection->defaultsFile();
        auto items = PropertyList::data(platform::Value(collection->items().toArray()));
        if (copy && items)
            writeFile(*copy, *items);
    }
}

void Settings::restoreGuestDefaults()
{
    if (m_user->type() != UserType::guest)
        return;
    std::optional<platform::Value> saved;
    if (auto file = defaultsFileURL())
        saved = PropertyList::read(*file);
    // Without a usable saved file the built-in guest settings serve instead. If those cannot be
    // loaded either, m_prefs keeps its contents.
    if (!saved || !saved->isDictionary())
        saved = PropertyList::load(defaultSettingsName(), "plist");
    if (saved && saved->isDictionary()) {
        // The saved state replaces the settings as a whole, so a key added since the save is gone
        // afterwards.
        m_prefs = std::move(*saved->dictionary());
        // Dropped because it belongs to the settings just replaced.
        m_uiKeyboardCommands.reset();
        noteKeptLegacyStores();
    }
    for (auto store : kDefaultsStores) {
        if (auto* collection = m_user->collection(store))
            collection->resetToDefaults();
        else
            UserServices::current().restoreStoreDefaults(*m_user, store);
    }
}

void Settings::resetGuestSession()
{
    if (m_user->type() != UserType::guest)
        return;
    auto& services = UserServices::current();
    services.deleteWebsiteData(*m_user, WebsiteDataDeletion::all, [] { });
    m_user->clearStore(UserStore::history);
    // Comes before the loop, so tab history that closing the tabs may leave behind is cleared as
    // well.
    services.closeAllTabs(*m_user);
    for (auto store : { UserStore::searchHistory, UserStore::tabsHistory, UserStore::forms })
        m_user->clearStore(store);
    services.releaseSharedDownloadFolders(*m_user, true);
    // Runs last, so the defaults are laid over a session that has already been emptied.
    restoreGuestDefaults();
}

} // namespace vu
