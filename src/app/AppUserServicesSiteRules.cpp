// The users' questions that the site rules answer: the rule collections each user keeps and the
// modules the command menus offer.

#include "app/AppUserServices.h"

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

// Each manager converts implicitly to ItemsCollection*, which compiles only because its full class
// definition is included above. The pointer leads to a collection reached through the user, so the
// caller gets no ownership.
ItemsCollection* AppUserServices::siteRulesCollection(User& user, UserStore store)
{
    switch (store) {
    case UserStore::forms:
        return &user.forms();
    case UserStore::serverTrusts:
        return &user.serverTrusts();
    case UserStore::darkModes:
        return &user.darkModes();
    case UserStore::hideElements:
        return &user.hideElements();
    case UserStore::scripts:
        return &user.scripts();
    case UserStore::textSizes:
        return &user.textSizes();
    case UserStore::textMarkers:
        return &user.textMarkers();
    case UserStore::autoClick:
        return &user.autoClick();
    case UserStore::motionPermissions:
        return &user.motionManager();
    case UserStore::capturePermissions:
        return &user.captureManager();
    // A store without a case here gives null, so callers must check the result before using it.
    // The default also keeps the compiler from warning about a missing enumerator: a new site-rule
    // store needs its own case.
    default:
        return nullptr;
    }
}

// The modules have no case in siteRulesCollection; their menu entries come straight from the
// user's modules.
std::vector<platform::Dictionary> AppUserServices::moduleMenuItems(User& user) const { return user.modules().moduleMenuItems(); }

} // namespace vu
