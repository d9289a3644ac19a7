/*
 * Builds the table rows that edit a user, list users and drive service accounts, from the
 * dictionaries that describe a panel. A row outlives the call that makes it, so its closures hold
 * the screen weakly and look up the user or account again on use; when either has gone, a read
 * gives an empty value and a write does nothing. Actions that succeed reload the screen's
 * sections, because they may change which rows exist. A null cell tells the caller that the item
 * has no row.
 */
#include "screens/settings/SettingsUserRows.h"

#include "ui/editors/PanelRows.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "screens/settings/SettingsRootViewController.h"
#include "ui/editors/SettingsRows.h"
#include "ui/editors/WeakScreen.h"
#include "ui/controls/ImageCell.h"
#include "ui/tables/LabelButtonCell.h"
#include "users/AccountObject.h"
#include "screens/settings/AvatarCell.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"
#include "screens/settings/UserAccountCell.h"
#include "users/UserManager.h"

namespace vu {

namespace {

// A missing key and a value that is not text both give nullopt, so callers can tell an absent
// entry from an empty one.
std::optional<std::string> itemText(const platform::Dictionary& item, std::string_view key)
{
    auto* value = platform::find(item, key);
    return value && value->isString() ? std::optional(*value->string()) : std::nullopt;
}

// The user's time-outs in seconds: the automatic logout and the app lock.
double userTimeout(User& user, std::string_view key)
{
    if (key == "logoutAfterLeavingApp")
        return user.autoLogoutTime();
    // The lock time comes from the user's settings and counts as 0 when nothing usable is stored;
    // a key that is neither of the two also reads as 0.
    if (key == "appAuthenticationTimeout")
        return doubleFromValue(user.settings().valueForKey(key), 0);
    return 0;
}

// Writes one property of the screen's user; the row builders run the dependent updates.
std::function<void(const std::string&, platform::Value)> userWriter(TableViewController& screen)
{
    // The closure stays in the cell after this call, so it keeps a weak reference and drops the
    // write once the screen or its user is gone.
    WeakScreen weakScreen(screen);
    return [weakScreen](const std::string& key, platform::Value value) {
        if (auto screen = weakScreen.lock(); screen && screen->user())
            screen->user()->setValue(value, key);
    };
}

// Encodes at the image's own scale, so no pixels are lost on dense displays. No image, a failed
// rendering and a failed encoding all give nullopt.
std::optional<platform::Data> pngOf(const std::shared_ptr<platform::Image>& image)
{
    if (!image)
        return std::nullopt;
    auto pixels = platform::bitmapForImage(*image, image->scale());
    if (!pixels)
        return std::nullopt;
    auto png = platform::encodePNG(**pixels);
    return png ? std::optional(std::move(*png)) : std::nullopt;
}

// Requires a screen with a user, which makeUserRow has checked before it calls this.
std::shared_ptr<TableViewCell> avatarRow(TableViewController& screen)
{
    auto& user = *screen.user();
    // A user without a chosen image name is shown with the icon name instead, so the cell has a
    // name to mark as current.
    auto chosenName = user.imageName() ? user.imageName() : std::optional(user.iconName());
    WeakScreen weakScreen(screen);
    return AvatarCell::create(user.avatarImage(), std::move(chosenName),
        [weakScreen](std::shared_ptr<platform::Image> image, std::optional<std::string> name) {
            auto screen = weakScreen.lock();
            if (!screen || !screen->user())
                return;
            auto& user = *screen->user();
            // Picture and name are set together and then saved once. When the cell passes no
            // image, the avatar data is cleared, because pngOf gives nullopt for it.
            user.setAvatarImage(pngOf(image));
            user.setImageName(std::move(name));
            user.save();
        });
}

std::shared_ptr<TableViewCell> userButtonRow(
    const platform::Dictionary& item, TableViewController& screen, const std::optional<std::string>& sessionId)
{
    WeakScreen weakScreen(screen);
    return SettingsRows::buttonCell(item, [item, weakScreen, sessionId](const std::string& action, platform::Button&) {
        // The action may reload the sections, and that can drop the cell together with this
        // closure and its captured item. The local copy and the locked screen stay valid for the
        // update of the dependent rows below.
        auto row = item;
        auto screen = weakScreen.lock();
        if (!screen || !screen->user())
            return;
        screen->user()->performAction(action, sessionId, screen.get(), [weakScreen](bool happened) {
            // An action that did not happen changes nothing, so the table is rebuilt only for
            // true.
            if (auto screen = weakScreen.lock(); screen && happened)
                screen->reloadSections();
        });
        SettingsRows::updateDependentCells(row, *screen);
    });
}

// Opens the settings of another user as the administrator; a custom user proves who they are
// first. What the administrator set becomes that user's defaults when the window closes.
void configureUser(User& user, const WeakScreen& weakScreen, const std::optional<std::string>& sessionId)
{
    auto open = [&user, weakScreen, sessionId] {
        auto screen = weakScreen.lock();
        if (!screen)
            return;
        // The defaults go in before the window is made, because its lists read the user's settings
        // while they build their rows.
        user.settings().restoreGuestDefaults();
        SettingsRootViewController::present(*screen, &user, true, sessionId, [&user, weakScreen] {
            user.settings().saveAsDefaults();
            if (auto screen = weakScreen.lock())
                screen->reloadSections();
        });
    };
    // Other kinds of user open at once. For a custom user the window waits for the authentication
    // result, and any result but `authenticated` leaves the settings closed.
    if (user.type() != UserType::custom) {
        open();
        return;
    }
    auto screen = weakScreen.lock();
    user.authenticate(screen.get(), "app", [open](AuthenticationResult result) {
        if (result == AuthenticationResult::authenticated)
            open();
    });
}

// Makes one row of the user list: name, avatar, an enabled switch and a configure button, plus
// deletion where the panel permits it. The closures keep the user's id, not the object, so a row
// whose user has been removed does nothing when it is used.
std::shared_ptr<TableViewCell> userRowOfList(
    User& user, bool removable, TableViewController& screen, const std::optional<std::string>& sessionId)
{
    WeakScreen weakScreen(screen);
    auto id = user.id();
    // The user is looked up again at every use: the list may have changed in between.
    auto findUser = [id]() -> User* { return UserManager::shared().user(id); };
    auto cell = UserAccountCell::create(user.name(), user.avatarImage(), user.isEnabled(),
        [findUser](bool on) {
            if (auto* user = findUser())
                user->setIsEnabled(on);
        },
        [findUser, weakScreen, sessionId] {
            if (auto* user = findUser())
                configureUser(*user, weakScreen, sessionId);
        });
    if (removable) {
        // Removal takes an index, which is searched by id at the moment of deletion. If the list
        // was A, B, C when the row was made and A has gone since, C is found at 1 instead of 2.
        // The loop ends right after the removal, because the list it walks has changed.
        cell->setDeleteHandler([id] {
            auto& users = UserManager::shared().users();
            for (std::size_t index = 0; index < users.size(); ++index) {
                if (users[index]->id() == id) {
                    UserManager::shared().removeUser(static_cast<int>(index));
                    return;
                }
            }
        });
    }
    return cell;
}

} // namespace

// Chooses the cell for a row type and gives it a reader and a writer for the screen's user. Both
// take the property name from the cell at each use, so one pair serves any item.
std::shared_ptr<TableViewCell> SettingsUserRows::makeUserRow(
    const Item& item, std::int64_t type, TableViewController& screen, const std::optional<std::string>& sessionId)
{
    auto* user = screen.user();
    if (!user)
        return nullptr;
    auto write = userWriter(screen);
    WeakScreen weakScreen(screen);
    // Gives null once the screen is gone or has no user, so the readers below need only one test.
    auto screenUser = [weakScreen]() -> User* {
        auto screen = weakScreen.lock();
        return screen ? screen->user() : nullptr;
    };
    switch (type) {
    case PanelRowType::kUserSwitch:
        return SettingsRows::switchCell(
            item,
            [screenUser](const std::string& key) {
                auto* user = screenUser();
                return user && user->boolValue(key);
            },
            [write](const std::string& key, bool on) { write(key, on); }, screen);
    case PanelRowType::kUserPopup:
        // The popup works with whole numbers; without a user it gets an empty value, which differs
        // from a choice of 0. The empty argument leaves out an optional handler.
        return SettingsRows::popupCell(
            item,
            [screenUser](const std::string& key) {
                auto* user = screenUser();
                return user ? platform::Value(user->intValue(key)) : platform::Value();
            },
            {}, write, screen);
    case PanelRowType::kUserTextField:
        return SettingsRows::textFieldCell(
            item,
            [screenUser](const std::string& key) {
                auto* user = screenUser();
                return user ? user->stringValue(key) : std::nullopt;
            },
            [write](const std::string& key, const std::string& text) { write(key, text); }, screen);
    case PanelRowType::kUserAvatar:
        return avatarRow(screen);
    case PanelRowType::kUserTimeInterval:
        // Reading goes through userTimeout, since the two times are kept in different places; the
        // new number of seconds goes through the common writer.
        return SettingsRows::timeIntervalCell(
            item,
            [screenUser](const std::string& key) {
                auto* user = screenUser();
                return user ? userTimeout(*user, key) : 0.0;
            },
            [write](const std::string& key, double seconds) { write(key, seconds); },
            screen);
    case PanelRowType::kUserButton:
        return userButtonRow(item, screen, sessionId);
    default:
        return nullptr;
    }
}

// Makes the rows for the users that the item's key selects. A screen without a user, or an unknown
// key, yields an empty list, while the kiosk and guest keys yield exactly one row each.
std::vector<std::shared_ptr<TableViewCell>> SettingsUserRows::userListCells(
    const Item& item, TableViewController& screen, const std::optional<std::string>& sessionId)
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    if (!screen.user())
        return cells;
    auto& manager = UserManager::shared();
    auto key = rowString(item, "key");
    bool removable = dictionaryBool("removable", item);
    if (key == "kiosk") {
        cells.push_back(userRowOfList(manager.kioskUser(), removable, screen, sessionId));
    } else if (key == "guest") {
        cells.push_back(userRowOfList(manager.guestUser(), removable, screen, sessionId));
    } else if (key == "user") {
        for (auto& user : manager.users())
            cells.push_back(userRowOfList(*user, removable, screen, sessionId));
    }
    return cells;
}

// Finds the account that the item names and builds the row for its type. The checks for user,
// account and requirement come first, so the cases below can use `account` directly; the closures
// must use accountNow instead, as they run later.
std::shared_ptr<TableViewCell> SettingsUserRows::makeAccountRow(const Item& item, std::int64_t type, TableViewController& screen)
{
    auto* user = screen.user();
    auto name = itemText(item, "account");
    auto* account = user && name ? user->account(*name) : nullptr;
    if (!account)
        return nullptr;
    // The requirement is a yes-or-no question to the account itself, not a condition on the user's
    // settings. An item without this entry is always allowed past this test.
    if (auto required = itemText(item, "required"); required && !account->boolValue(*required))
        return nullptr;
    auto key = rowString(item, "key");
    WeakScreen weakScreen(screen);
    // The account again, through the screen's user, when a row is used later.
    auto accountNow = [weakScreen, name = *name]() -> AccountObject* {
        auto screen = weakScreen.lock();
        return screen && screen->user() ? screen->user()->account(name) : nullptr;
    };
    // Common path for the action and button rows. The tapped view is passed along as the anchor,
    // and the sections are reloaded only if the account reports success.
    auto perform = [weakScreen, accountNow](std::string action, platform::View* anchor) {
        auto screen = weakScreen.lock();
        auto* account = accountNow();
        if (!screen || !account)
            return;
        account->performAction(action, screen.get(), anchor, [weakScreen](bool succeeded) {
            if (auto screen = weakScreen.lock(); screen && succeeded)
                screen->reloadSections();
        });
    };
    switch (type) {
    case PanelRowType::kAccountTextField:
        return SettingsRows::textFieldCell(
            item,
            [accountNow](const std::string& key) {
                auto* account = accountNow();
                return account ? account->stringValue(key) : std::nullopt;
            },
            [accountNow](const std::string& key, const std::string& text) {
                if (auto* account = accountNow())
                    account->setValue(text, key);
            },
            screen);
    case PanelRowType::kAccountAction:
        // The item's key names the action to perform, while its "action" entry is just the text on
        // the button.
        return LabelButtonCell::make(localizedString(rowString(item, "title")), std::nullopt,
            localizedString(rowString(item, "action")), true,
            [perform, key](platform::Button& button) { perform(key, &button); });
    case PanelRowType::kAccountInfo:
        // The text is read once, while the row is built, so a later change in the account shows
        // only after the sections are rebuilt.
        return SettingsRows::infoCell(account->stringValue(key).value_or(""), dictionaryBool("centered", item));
    case PanelRowType::kAccountButton:
        return SettingsRows::buttonCell(item, [perform](const std::string& action, platform::Button& button) {
            perform(action, &button);
        });
    case PanelRowType::kAccountImage: {
        auto image = account->imageForKey(key);
        // The nib is loaded only when there is an image to show. A cell of another class, or one
        // without its image view, gives no row.
        auto cell = image ? std::dynamic_pointer_cast<ImageCell>(TableViewCell::loadFromNib("ImageCell")) : nullptr;
        if (!cell || !cell->imgView())
            return nullptr;
        cell->imgView()->setImage(std::move(image));
        return cell;
    }
    default:
        return nullptr;
    }
}

} // namespace vu
