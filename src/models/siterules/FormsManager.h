#pragma once

#include "users/collections/ItemsCollection.h"
#include "platform/web/FrameInfo.h"
#include "users/UserOwnedStore.h"

namespace platform {
class ViewController;
}

namespace vu {

class CommandTab;

// The user's saved logins, one per site pattern, kept in the user's keychain dictionary under
// "webforms" (older lists under "forms" are converted once): {"filter", "title", "name",
// "password", "action", "attrname"}. Saving asks every frame of a tab for its forms with the page
// script's getFormData(); filling finds each frame's login and hands it to setFormData(). Filling
// may ask the user to authenticate, at most once every 300 seconds.
class FormsManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kKeychainKey = "webforms";
    static constexpr std::string_view kLegacyKeychainKey = "forms";
    static constexpr double kAuthenticationInterval = 300;

    FormsManager(User*, std::optional<std::filesystem::path> userFolder);

    // The field names that mark a user-name field, handed to the page script as "ids".
    static const std::vector<std::string>& textIds();
    // The pattern a login is saved under: the address up to its first "?" followed by "*", or
    // the whole address without a query.
    static std::string loginPattern(const platform::URL&);
    // What one frame's answer of getFormData() gives: "name", "password", "action", "attrname",
    // each only when found; nothing when the answer is no list of forms.
    static std::optional<platform::Dictionary> loginFromAnswer(const platform::Value& answer);
    // {name, password, action} of an older record's "data"; nothing when it holds neither a name
    // nor a password.
    static std::optional<platform::Dictionary> parseLegacyFormData(std::string_view data);

    // The first saved login whose pattern matches the address text.
    std::optional<int> indexOfLogin(std::string_view address) const;

    // Saves the login of the tab's forms, then posts a notice of success or failure.
    void requestFormData(CommandTab&);
    // Stores the login of one frame at that address: it completes and replaces the login that
    // applies, or is added. False (nothing stored) when the page gave neither name nor password.
    bool saveLogin(const platform::URL& frameAddress, platform::Dictionary login, const std::string& title);
    // Fills the login of each frame that has one; unless silent, says when nothing was filled.
    void fillForm(CommandTab&, platform::ViewController* presenter, bool silent);

    // ItemsCollection
    std::optional<int> firstIndex(const Predicate& predicate) const override { return firstIndexOfItems(predicate); }
    std::optional<std::string> keychainKey() const override { return std::string(kKeychainKey); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyKeychainKey); }
    // A login is its site pattern's.
    static std::optional<platform::Value> identityOf(const platform::Dictionary&);
    std::optional<platform::Value> recordIdentity(const platform::Dictionary& login) const override { return identityOf(login); }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return false; }
    bool allowsDeleting() const override { return true; }
    // The page's title over the pattern.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;

    // UserOwnedStore
    void flushStore() override { flush(); }

private:
    void fillMatches(CommandTab&, std::vector<std::pair<platform::Dictionary, std::optional<platform::FrameInfo>>>,
        bool silent);

    double m_lastFillFormAuthenticationDate { 0 };
};

} // namespace vu
