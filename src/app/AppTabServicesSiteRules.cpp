// The tab's questions that the site rules answer: the user's scripts, dark modes, hidden
// elements, saved logins, modules and favicons, and the page tools' screens.

#include "app/AppTabServices.h"

#include "browser/tab/BrowserTabView.h"
#include "platform/foundation/URL.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/siterules/FavIconDatabase.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/HideElementsManager.h"
#include "models/siterules/ImageBrowserURLSchemeHandler.h"
#include "models/siterules/ModuleInstallation.h"
#include "models/siterules/ModulesManager.h"
#include "screens/siterules/QRCodeGeneratorViewController.h"
#include "screens/siterules/TranslationViewController.h"
#include "users/User.h"

namespace vu {

// The module is read from the local file, while its host and name come from the address it was
// fetched from: a source path ending in tools/reader.js gives the name reader.js. A source without
// a host gives an empty string. The second value of the installation's answer is not passed on.
void AppTabServices::installModule(User& user, const platform::URL& file, const platform::URL& source,
    platform::ViewController* presenter, std::function<void(ModuleInstallOutcome)> completion)
{
    ModuleInstallation::install(user, file.path(), source.host().value_or(""), source.lastPathComponent(), presenter,
        [completion = std::move(completion)](ModuleInstallOutcome outcome, std::optional<int>) { completion(outcome); });
}

std::optional<std::vector<std::string>> AppTabServices::customScriptsForURL(User& user, const platform::URL& url)
{
    return user.scripts().scriptsForURL(url);
}

std::optional<std::string> AppTabServices::darkModeScript(User& user, const platform::URL& url)
{
    return user.darkModes().darkModeScript(url);
}

// Needs no user, since the titles are the same for everyone; the mode chosen for an address is
// kept per user.
std::vector<std::string> AppTabServices::darkModeTitles() { return DarkModeManager::modeTitles(); }

int AppTabServices::darkModeForURL(User& user, const platform::URL& url) { return user.darkModes().modeForURL(url); }

void AppTabServices::setDarkModeForURL(User& user, int mode, const platform::URL& url)
{
    user.darkModes().setModeForURL(mode, url);
}

std::vector<AutorunScript> AppTabServices::autorunScripts(User& user) { return user.modules().autorunScripts(); }

// Does nothing for a tab without a user, and the caller is not told.
void AppTabServices::fillForm(BrowserTabView& tab, platform::ViewController* presenter, bool silent)
{
    if (auto* owner = tab.user())
        owner->forms().fillForm(tab, presenter, silent);
}

void AppTabServices::requestFormData(BrowserTabView& tab)
{
    if (auto* owner = tab.user())
        owner->forms().requestFormData(tab);
}

// Nothing runs in a page here: the manager's runModule answers with a script, or with nothing, and
// the caller does the rest.
std::optional<AutorunScript> AppTabServices::moduleScript(User& user, std::string_view moduleId)
{
    return user.modules().runModule(moduleId);
}

std::shared_ptr<platform::ViewController> AppTabServices::makeQRCodeGenerator(User& user, const std::string& text,
    std::function<void(std::shared_ptr<platform::Image>, ToolbarItemType)> saveHandler)
{
    return std::make_shared<QRCodeGeneratorViewController>(user, text, std::move(saveHandler));
}

// The language callback moves from last place to third in the call to show. The source view is
// shared, so its ownership is handed on with the point.
void AppTabServices::showTranslation(const std::string& text, const std::string& languageCode,
    platform::ViewController& presenter, std::shared_ptr<platform::View> source, platform::Point point,
    std::function<void(std::string)> languageChanged)
{
    TranslationViewController::show(text, languageCode, std::move(languageChanged), presenter, std::move(source), point);
}

void AppTabServices::registerImageBrowserScheme(platform::WebViewConfiguration& configuration, User* user)
{
    ImageBrowserURLSchemeHandler::registerOn(configuration, user);
}

// Nullopt from the manager is passed on as it is, so callers can tell it from an empty list of
// paths.
std::optional<std::vector<std::string>> AppTabServices::hiddenElementPaths(User& user, const platform::URL& url)
{
    return user.hideElements().hiddenElementPaths(url);
}

// The address and the path change places between this signature and the manager's. A missing path
// is passed on, not filtered out here.
void AppTabServices::addHiddenElement(
    User& user, const std::optional<std::string>& path, const platform::URL& url, HideElementType scope)
{
    user.hideElements().addHiddenElement(url, path, scope);
}

// Unlike adding, removing takes no scope and no path: the address alone tells the manager what to
// drop.
void AppTabServices::removeHiddenElements(User& user, const platform::URL& url) { user.hideElements().removeHiddenElements(url); }

// The icon, its age and its storing all go through FavIconDatabase::forUser, so they meet in the
// same user's database. The address is passed on unchanged in each of them, and callers should use
// the same one to store and to look up.
std::shared_ptr<platform::Image> AppTabServices::favIcon(User& user, const platform::URL& url)
{
    return FavIconDatabase::forUser(user).icon(url);
}

// Lets a caller judge whether an icon is due for a new fetch without loading the image; nullopt
// when the database has no age to give.
std::optional<double> AppTabServices::favIconAge(User& user, const platform::URL& url)
{
    return FavIconDatabase::forUser(user).iconAge(url);
}

// The manager takes the image first and the address second, the reverse of the order here. A null
// image is not stopped at this point.
void AppTabServices::storeFavIcon(User& user, const platform::URL& url, const std::shared_ptr<platform::Image>& icon)
{
    FavIconDatabase::forUser(user).storeImage(icon, url);
}

} // namespace vu
