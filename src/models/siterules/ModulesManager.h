#pragma once

#include "ui/shell/AutorunScript.h"
#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vu {

class KeychainLateRead;

// The user's installed modules, "modulesettings.plist": module records (see ModuleFile) kept up
// to date with the built-in module files of the app's resource folder "Modules", installed from
// links and picked files, exported as files, migrated from the older "modules.plist", and turned
// into page scripts. Modules are known by their "id": a file with an installed id replaces
// that module.
//
// The values of "password" settings never reach the file, its backups or iCloud Drive: they are
// kept in the user's keychain dictionary under "modulePasswords" (id -> setting -> text), and
// item() hands each record out with them in place, as the editors and scripts need it. Read while
// the desktop's keyring could not give them, the passwords are this run's alone until it opens: the
// keyring's are taken in then (a module this run set or forgot keeps what the run made of it).
class ModulesManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "modulesettings.plist";
    static constexpr std::string_view kLegacyFileName = "modules.plist";
    static constexpr std::string_view kICloudFileName = "Modules.plist";
    static constexpr std::string_view kResourceFolder = "Modules";
    static constexpr std::string_view kGenerationKey = "modulesInstalledDefaultVersion";
    static constexpr std::int64_t kGeneration = 5;
    static constexpr std::string_view kPasswordsKeychainKey = "modulePasswords";

    ModulesManager(User*, std::optional<std::filesystem::path> userFolder);
    ~ModulesManager() override;

    // Where the built-in modules come from: the app's resource folder "Modules" unless set
    // (tests). Nothing resets to the resources.
    static void setBuiltInFolder(std::optional<std::filesystem::path>);
    static std::optional<std::filesystem::path> builtInFolder();

    // The generation check of a new store: below generation 5 the built-in modules are
    // installed and the generation stored.
    void installDefaultModules();
    // Installs every built-in module the user may have; one already installed keeps its whole
    // "settings" and is switched on again.
    void installBuiltInModules();
    // Installs a parsed module (replacing the module of its id, settings back to defaults) and
    // answers its index; nothing for a record without an id or with one the user may not have.
    std::optional<int> installModule(const platform::Dictionary& record);
    // Reads and installs a module file.
    std::optional<int> installModuleFile(const std::filesystem::path&);
    // Whether the user may have the module of that id.
    bool mayInstall(const platform::Dictionary& record) const;
    // The index of the module with that id.
    std::optional<int> indexOfModule(std::string_view id) const;

    // {"title", "value": id, "icon": image} per module, for the command menus.
    std::vector<platform::Dictionary> moduleMenuItems() const;
    // The interface language's title, else "title", else the English one, else "Module".
    static std::string displayTitle(const platform::Dictionary& record);

    // The module's file name and its file's bytes.
    std::optional<std::pair<std::string, platform::Data>> moduleFileData(int index) const;
    // The script of a module: its settings as variables, the page API, then its code; with
    // the record's "domains".
    std::optional<AutorunScript> moduleScript(int index, bool automatic) const;
    // The manual script of the first module with that id.
    std::optional<AutorunScript> runModule(std::string_view id) const;
    // The scripts of the switched-on modules whose autorun setting the user switched on (a
    // default never counts), once per such setting, in store order.
    std::vector<AutorunScript> autorunScripts();
    // Replaces the module at the index by an edited record, its passwords going to the keychain.
    void replaceModule(int index, const platform::Dictionary&);

    // ItemsCollection
    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyFileName); }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    void didLoadEmpty() override { installBuiltInModules(); }
    void didLoad() override;
    std::optional<platform::Dictionary> item(int index) const override;
    void appendItem(const platform::Dictionary&) override;
    void removeItem(int index) override;
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;
    void setEnabled(int index, bool all, bool enabled) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    void performAddAction(std::optional<int>, const platform::Dictionary&, const platform::PopoverSource& sender,
        platform::ViewController* presenter, AddActionCompletion) override;
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return canEdit(); }
    bool allowsEditing() const override { return canEdit(); }
    bool allowsDeleting() const override { return canEdit(); }
    bool showsEnabledSwitch() const override { return true; }
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }

    // UserOwnedStore
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }

private:
    enum class Passwords { fromRecord, kept, forgotten };

    bool canEdit() const;
    std::vector<std::string> builtInFileNames() const;
    void storeModule(int index, platform::Dictionary, Passwords);
    void appendModule(platform::Dictionary);
    // The record without its password values, which go to the keychain as the record's.
    platform::Dictionary keepPasswordsApart(platform::Dictionary);
    void setPasswords(const std::string& id, std::optional<platform::Dictionary>);
    void takeInPasswords();
    void exportModule(int index, platform::View* sender, platform::ViewController* presenter);
    std::optional<std::vector<int>> autorunIndexes();

    std::optional<std::vector<int>> m_autorunModuleIndexes;
    platform::Dictionary m_passwords;
    // Passwords read while the keyring could not give them, and the modules whose passwords this run
    // forgot meanwhile.
    std::unique_ptr<KeychainLateRead> m_passwordsLateRead;
    std::vector<std::string> m_passwordsForgottenUnread;
};

} // namespace vu
