// The site rules and modules of a user. User declares the accessors; they live here because the
// stores belong to this subsystem, which comes after the users.

#include "models/siterules/AutoClickManager.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/HideElementsManager.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/ModulesManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "models/siterules/ServerTrustManager.h"
#include "models/siterules/TextMarkerManager.h"
#include "models/siterules/TextSizeManager.h"
#include "users/User.h"

namespace vu {

namespace {

    // Creates the store on first use and returns the same one afterwards, so a store nobody asks
    // for is not built. The slot knows only the base type, and the cast back is unchecked: a slot
    // must be used with one Store type throughout.
    template<typename Store> Store& siteRuleStore(std::unique_ptr<UserOwnedStore>& slot, User& user)
    {
        if (!slot)
            slot = ItemsCollection::create<Store>(&user, user.folder());
        return static_cast<Store&>(*slot);
    }

} // namespace

ModulesManager& User::modules()
{
    if (!m_modules) {
        // Does not use siteRuleStore because the default modules have to be installed once, right
        // after creation. The slot is filled only after that, so later calls find a store that
        // already has its defaults and skip both steps.
        auto modules = ItemsCollection::create<ModulesManager>(this, folder());
        modules->installDefaultModules();
        m_modules = std::move(modules);
    }
    return static_cast<ModulesManager&>(*m_modules);
}

// Each accessor below pairs one slot with one store type; a new store needs a slot of its own,
// since a shared one would be cast to the wrong type.
FormsManager& User::forms() { return siteRuleStore<FormsManager>(m_forms, *this); }
ServerTrustManager& User::serverTrusts() { return siteRuleStore<ServerTrustManager>(m_serverTrusts, *this); }
CustomScriptsManager& User::scripts() { return siteRuleStore<CustomScriptsManager>(m_scripts, *this); }
DarkModeManager& User::darkModes() { return siteRuleStore<DarkModeManager>(m_darkModes, *this); }
HideElementsManager& User::hideElements() { return siteRuleStore<HideElementsManager>(m_hideElements, *this); }
TextSizeManager& User::textSizes() { return siteRuleStore<TextSizeManager>(m_textSizes, *this); }
MotionPermissionManager& User::motionManager() { return siteRuleStore<MotionPermissionManager>(m_motionManager, *this); }
MediaCapturePermissionManager& User::captureManager()
{
    return siteRuleStore<MediaCapturePermissionManager>(m_captureManager, *this);
}
TextMarkerManager& User::textMarkers() { return siteRuleStore<TextMarkerManager>(m_textMarkers, *this); }
AutoClickManager& User::autoClick() { return siteRuleStore<AutoClickManager>(m_autoClick, *this); }

} // namespace vu
