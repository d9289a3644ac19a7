#include "models/siterules/ModulesManager.h"

#include "ui/shell/TabServices.h"
#include "ui/shell/ShareContent.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/Keychain.h"
#include "foundation/net/KeychainLateRead.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "ui/tables/SearchEngineCell.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModuleInstallation.h"
#include "models/siterules/ModuleScript.h"
#include "foundation/rules/ModuleTypes.h"
#include "models/siterules/SettingSyncMode.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <algorithm>

namespace vu {

namespace {

    std::optional<std::filesystem::path> s_builtInModulesFolder;

    const std::string* moduleId(const platform::Dictionary& record)
    {
        auto* id = platform::find(record, "id");
        return id ? id->string() : nullptr;
    }

    bool isPasswordSetting(const platform::Value& setting)
    {
        return setting.dictionary()
            && moduleSettingTypeFromRawValue(intValueForKey("type", *setting.dictionary(), 0)) == ModuleSettingType::password;
    }

    bool hasPasswordValues(const platform::Dictionary& record)
    {
        auto* settings = platform::find(record, "settings");
        if (!settings || !settings->dictionary())
            return false;
        return std::ranges::any_of(*settings->dictionary(), [](auto& entry) {
            return isPasswordSetting(entry.second) && platform::find(*entry.second.dictionary(), "value");
        });
    }

    // The settings of a record, for changes in place.
    platform::Dictionary* mutableSettings(platform::Dictionary& record)
    {
        auto found = record.find("settings");
        return found == record.end() ? nullptr : found->second.dictionary();
    }

    // One setting of an older list: its type numbers moved and its values took their current kinds.
    platform::Value convertLegacyPref(const platform::Value& element)
    {
        if (!element.dictionary())
            return element;
        auto pref = *element.dictionary();
        auto* type = platform::find(pref, "type");
        if (type && type->isInteger()) {
            auto oldType = type->integerValue();
            auto newType = oldType == 12 ? 9 : oldType == 11 ? 8 : oldType >= 10 ? 0 : oldType;
            pref.insert_or_assign("type", newType);
            const auto& value = pref["value"];
            auto textStartsWith = [&value](char letter) { return value.isString() && value.string()->starts_with(letter); };
            if (oldType == 1 || oldType == 5)
                pref.insert_or_assign("value", textStartsWith('t'));
            else if (oldType == 2)
                pref.insert_or_assign("value", value.isInteger() ? value.integerValue() : 0);
            else if (oldType == 7)
                pref.insert_or_assign("value", textStartsWith('a'));
        }
        for (auto key : { "selectValues", "title", "valueTitles" })
            pref.erase(key);
        return pref;
    }

    platform::Dictionary convertLegacyModule(platform::Dictionary module)
    {
        auto category = moduleCategoryFromText(stringValueForKey("type", module, ""));
        module.erase("type");
        module.insert_or_assign("category", static_cast<int>(category));
        if (auto* prefs = platform::find(module, "prefs"); prefs && prefs->array()
            && std::ranges::all_of(*prefs->array(), [](auto& pref) { return pref.isDictionary(); })) {
            platform::Array converted;
            for (auto& pref : *prefs->array())
                converted.push_back(convertLegacyPref(pref));
            module.insert_or_assign("prefs", std::move(converted));
        }
        return module;
    }

    // The legacy "prefs" of an older record set the values of the new record's settings.
    void takeLegacyValues(const platform::Dictionary& old, platform::Dictionary& record)
    {
        auto* prefs = platform::find(old, "prefs");
        auto* settings = mutableSettings(record);
        if (!prefs || !prefs->array() || !settings)
            return;
        for (auto& pref : *prefs->array()) {
            auto* entry = pref.dictionary();
            auto* name = entry ? platform::find(*entry, "name") : nullptr;
            if (!name || !name->string())
                continue;
            auto setting = settings->find(*name->string());
            if (setting == settings->end() || !setting->second.dictionary())
                continue;
            if (auto* value = platform::find(*entry, "value"))
                setting->second.dictionary()->insert_or_assign("value", *value);
            else
                setting->second.dictionary()->erase("value");
        }
        record.erase("prefs");
    }

} // namespace

ModulesManager::ModulesManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
    if (!user)
        return;
    if (KeychainLateRead::isUnread(user->id()))
        m_passwordsLateRead = std::make_unique<KeychainLateRead>(user->id(), [this] { takeInPasswords(); });
    auto stored = Keychain::shared().userData(user->id());
    auto* passwords = stored ? platform::find(*stored, kPasswordsKeychainKey) : nullptr;
    if (passwords && passwords->dictionary())
        m_passwords = *passwords->dictionary();
}

ModulesManager::~ModulesManager() = default;

void ModulesManager::setBuiltInFolder(std::optional<std::filesystem::path> folder)
{
    s_builtInModulesFolder = std::move(folder);
}

std::optional<std::filesystem::path> ModulesManager::builtInFolder()
{
    if (s_builtInModulesFolder)
        return s_builtInModulesFolder;
    return platform::Bundle::main().pathForResource(kResourceFolder);
}

std::vector<std::string> ModulesManager::builtInFileNames() const
{
    std::vector<std::string> names;
    auto folder = builtInFolder();
    if (!folder)
        return names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(*folder, error), end; !error && entry != end; entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (name.ends_with("." + std::string(ModuleFile::kExtension)))
            names.push_back(std::move(name));
    }
    std::ranges::sort(names);
    return names;
}

bool ModulesManager::mayInstall(const platform::Dictionary& record) const
{
    auto* id = moduleId(record);
    if (!id)
        return false;
    auto excluded = user() ? user()->excludedModules() : std::nullopt;
    return !excluded || std::ranges::find(*excluded, *id) == excluded->end();
}

std::optional<int> ModulesManager::indexOfModule(std::string_view id) const
{
    const auto& records = items();
    for (std::size_t index = 0; index < records.size(); ++index) {
        auto* record = records[index].dictionary();
        auto* recordId = record ? moduleId(*record) : nullptr;
        if (recordId && *recordId == id)
            return static_cast<int>(index);
    }
    return std::nullopt;
}

// MARK: Passwords

void ModulesManager::setPasswords(const std::string& id, std::optional<platform::Dictionary> passwords)
{
    // Not over the keyring's passwords: they are taken in first once it can give them.
    takeInPasswords();
    bool isForgotten = !passwords || passwords->empty();
    if (m_passwordsLateRead) {
        // The keyring may hold passwords of the module that this run cannot see.
        std::erase(m_passwordsForgottenUnread, id);
        if (isForgotten)
            m_passwordsForgottenUnread.push_back(id);
    }
    auto found = m_passwords.find(id);
    if (!isForgotten) {
        if (found != m_passwords.end() && found->second == platform::Value(*passwords))
            return;
        m_passwords.insert_or_assign(id, std::move(*passwords));
    } else {
        if (found == m_passwords.end())
            return;
        m_passwords.erase(found);
    }
    if (user())
        Keychain::shared().setUserDataValue(platform::Value(m_passwords), kPasswordsKeychainKey, user()->id());
}

void ModulesManager::takeInPasswords()
{
    auto stored = m_passwordsLateRead ? m_passwordsLateRead->take() : std::nullopt;
    if (!stored)
        return;
    m_passwordsLateRead.reset();
    platform::Dictionary keyring;
    if (auto* passwords = platform::find(*stored, kPasswordsKeychainKey); passwords && passwords->dictionary())
        keyring = *passwords->dictionary();
    auto merged = keyring;
    for (auto& id : std::exchange(m_passwordsForgottenUnread, {}))
        merged.erase(id);
    for (auto& [id, passwords] : m_passwords)
        merged.insert_or_assign(id, passwords);
    bool isDue = merged != keyring;
    m_passwords = std::move(merged);
    if (isDue && user())
        Keychain::shared().setUserDataValue(platform::Value(m_passwords), kPasswordsKeychainKey, user()->id());
}

platform::Dictionary ModulesManager::keepPasswordsApart(platform::Dictionary record)
{
    platform::Dictionary passwords;
    if (auto* settings = mutableSettings(record)) {
        for (auto& [name, setting] : *settings) {
            if (!isPasswordSetting(setting))
                continue;
            auto& fields = *setting.dictionary();
            if (auto value = fields.find("value"); value != fields.end()) {
                if (value->second.isString())
                    passwords.insert_or_assign(name, value->second);
                fields.erase(value);
            }
        }
    }
    if (auto* id = moduleId(record))
        setPasswords(*id, std::move(passwords));
    return record;
}

std::optional<platform::Dictionary> ModulesManager::item(int index) const
{
    auto record = ItemsCollection::item(index);
    auto* id = record ? moduleId(*record) : nullptr;
    auto* passwords = id ? platform::find(m_passwords, *id) : nullptr;
    auto* settings = passwords && passwords->dictionary() ? mutableSettings(*record) : nullptr;
    if (!settings)
        return record;
    for (auto& [name, value] : *passwords->dictionary()) {
        auto setting = settings->find(name);
        if (setting != settings->end() && isPasswordSetting(setting->second))
            setting->second.dictionary()->insert_or_assign("value", value);
    }
    return record;
}

// MARK: Changes

void ModulesManager::storeModule(int index, platform::Dictionary record, Passwords passwords)
{
    if (passwords == Passwords::forgotten) {
        if (auto* id = moduleId(record))
            setPasswords(*id, std::nullopt);
    }
    // Whatever the case, no password stays in the record.
    auto stored = passwords == Passwords::fromRecord ? keepPasswordsApart(std::move(record)) : std::move(record);
    if (passwords != Passwords::fromRecord) {
        if (auto* settings = mutableSettings(stored)) {
            for (auto& [name, setting] : *settings) {
                if (isPasswordSetting(setting))
                    setting.dictionary()->erase("value");
            }
        }
    }
    mutableItems()[static_cast<std::size_t>(index)] = prepareItem(stored);
    setNeedsSave(true, false);
    m_autorunModuleIndexes.reset();
}

void ModulesManager::appendModule(platform::Dictionary record)
{
    mutableItems().emplace_back(prepareItem(keepPasswordsApart(std::move(record))));
    setNeedsSave(true, false);
    m_autorunModuleIndexes.reset();
}

void ModulesManager::appendItem(const platform::Dictionary& record) { appendModule(record); }

void ModulesManager::removeItem(int index)
{
    m_autorunModuleIndexes.reset();
    if (index < 0 || index >= count())
        return;
    auto& records = mutableItems();
    auto removed = std::move(records[static_cast<std::size_t>(index)]);
    records.erase(records.begin() + index);
    setNeedsSave(true, false);
    auto* id = removed.dictionary() ? moduleId(*removed.dictionary()) : nullptr;
    if (id && !indexOfModule(*id))
        setPasswords(*id, std::nullopt);
}

void ModulesManager::replaceModule(int index, const platform::Dictionary& record)
{
    if (index < 0 || index >= count()) {
        m_autorunModuleIndexes.reset();
        return;
    }
    storeModule(index, record, Passwords::fromRecord);
}

void ModulesManager::replaceItem(int index, const platform::Dictionary& record, bool, bool) { replaceModule(index, record); }

void ModulesManager::setEnabled(int index, bool all, bool enabled)
{
    ItemsCollection::setEnabled(index, all, enabled);
    m_autorunModuleIndexes.reset();
}

// MARK: Installing

void ModulesManager::installDefaultModules()
{
    if (!user())
        return;
    auto& settings = user()->settings();
    auto generation = settings.valueForKey(kGenerationKey);
    if (generation.isInteger() && generation.integerValue() >= kGeneration)
        return;
    settings.setValue(platform::Value(kGeneration), kGenerationKey);
    installBuiltInModules();
}

void ModulesManager::installBuiltInModules()
{
    for (auto& name : builtInFileNames()) {
        auto record = ModuleFile::read(*builtInFolder() / name, name);
        if (!record || !mayInstall(*record))
            continue;
        auto index = indexOfModule(*moduleId(*record));
        if (!index) {
            appendModule(std::move(*record));
            continue;
        }
        const auto& installed = *items()[static_cast<std::size_t>(*index)].dictionary();
        if (auto* settings = platform::find(installed, "settings"))
            record->insert_or_assign("settings", *settings);
        storeModule(*index, std::move(*record), Passwords::kept);
    }
}

std::optional<int> ModulesManager::installModule(const platform::Dictionary& record)
{
    if (!mayInstall(record))
        return std::nullopt;
    auto prepared = record;
    prepared.erase("file");
    if (auto index = indexOfModule(*moduleId(prepared))) {
        storeModule(*index, std::move(prepared), Passwords::forgotten);
        return index;
    }
    appendModule(std::move(prepared));
    return count() - 1;
}

std::optional<int> ModulesManager::installModuleFile(const std::filesystem::path& file)
{
    auto record = ModuleFile::read(file);
    return record ? installModule(*record) : std::nullopt;
}

// MARK: Loading

std::optional<platform::Array> ModulesManager::convertStoredValue(const platform::Value& value) const
{
    // Only a list of the older generation was read: its folder of module files goes with it.
    if (!value.isDictionary())
        return std::nullopt;
    if (auto documents = StorageManager::shared().documentsFolder()) {
        std::error_code ignored;
        std::filesystem::remove_all(*documents / ".Modules", ignored);
    }
    const auto& childs = value["childs"];
    if (!childs.array() || !std::ranges::all_of(*childs.array(), [](auto& child) { return child.isDictionary(); }))
        return std::nullopt;
    platform::Array modules;
    for (auto& child : *childs.array())
        modules.emplace_back(convertLegacyModule(*child.dictionary()));
    return modules;
}

void ModulesManager::didLoad()
{
    m_autorunModuleIndexes.reset();
    auto& records = mutableItems();
    std::vector<std::string> loadedIds;
    std::vector<std::string> userIds;
    for (auto& element : records) {
        auto* record = element.dictionary();
        auto* id = record ? moduleId(*record) : nullptr;
        if (!id)
            continue;
        loadedIds.push_back(*id);
        if (!platform::find(*record, "file"))
            userIds.push_back(*id);
    }
    // Passwords that an older file or another device's copy still carries move to the keychain.
    bool movedPasswords = false;
    for (auto& element : records) {
        if (auto* record = element.dictionary(); record && hasPasswordValues(*record)) {
            element = keepPasswordsApart(std::move(*record));
            movedPasswords = true;
        }
    }
    if (movedPasswords)
        setNeedsSave(false, false);

    auto folder = builtInFolder();
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error))
        return;
    std::vector<std::string> available;
    for (auto& name : builtInFileNames()) {
        auto file = ModuleFile::read(*folder / name, name);
        if (!file || !mayInstall(*file))
            continue;
        auto id = *moduleId(*file);
        available.push_back(id);
        auto index = indexOfModule(id);
        if (!index)
            continue;
        auto& old = *records[static_cast<std::size_t>(*index)].dictionary();
        bool isUserModule = !platform::find(old, "file");
        if (!isUserModule && intValueForKey("version", old, 0) >= intValueForKey("version", *file, 0))
            continue;
        file->insert_or_assign("enabled", platform::find(old, "enabled") ? old["enabled"] : platform::Value(true));
        bool hasLegacyValues = platform::find(old, "prefs") != nullptr;
        takeLegacyValues(old, *file);
        setPasswords(id, std::nullopt);
        records[static_cast<std::size_t>(*index)] = hasLegacyValues ? keepPasswordsApart(std::move(*file)) : std::move(*file);
    }
    for (auto& id : loadedIds) {
        if (std::ranges::find(available, id) != available.end() || std::ranges::find(userIds, id) != userIds.end())
            continue;
        if (auto index = indexOfModule(id))
            records.erase(records.begin() + *index);
    }
}

// MARK: Scripts

std::optional<AutorunScript> ModulesManager::moduleScript(int index, bool automatic) const
{
    auto record = item(index);
    if (!record)
        return std::nullopt;
    ModuleScript::Context context { .languageCode = interfaceLanguageCode() };
    if (user()) {
        context.lastSearchTerm = TabServices::current().latestSearchTerm(*user()).value_or("");
        context.isPhone = UserServices::current().interfaceIdiom() == platform::UserInterfaceIdiom::Phone;
    }
    AutorunScript script { ModuleScript::text(*record, automatic, context), std::nullopt };
    if (auto* domains = platform::find(*record, "domains"); domains && domains->array()
        && std::ranges::all_of(*domains->array(), [](auto& domain) { return domain.isString(); })) {
        script.domains.emplace();
        for (auto& domain : *domains->array())
            script.domains->push_back(*domain.string());
    }
    return script;
}

std::optional<AutorunScript> ModulesManager::runModule(std::string_view id) const
{
    auto index = indexOfModule(id);
    return index ? moduleScript(*index, false) : std::nullopt;
}

std::optional<std::vector<int>> ModulesManager::autorunIndexes()
{
    if (m_autorunModuleIndexes)
        return m_autorunModuleIndexes;
    std::vector<int> indexes;
    const auto& records = items();
    for (std::size_t index = 0; index < records.size(); ++index) {
        auto* record = records[index].dictionary();
        if (!record || !boolValueForKey("enabled", *record, false))
            continue;
        auto* settings = platform::find(*record, "settings");
        if (!settings || !settings->dictionary())
            continue;
        for (auto& [name, setting] : *settings->dictionary()) {
            auto* fields = setting.dictionary();
            if (!fields || moduleSettingTypeFromRawValue(intValueForKey("type", *fields, 0)) != ModuleSettingType::autorun)
                continue;
            if (auto* value = platform::find(*fields, "value"); value && ModuleScript::isSwitchedOn(*value))
                indexes.push_back(static_cast<int>(index));
        }
    }
    m_autorunModuleIndexes = std::move(indexes);
    return m_autorunModuleIndexes;
}

std::vector<AutorunScript> ModulesManager::autorunScripts()
{
    std::vector<AutorunScript> scripts;
    for (int index : autorunIndexes().value_or(std::vector<int> {})) {
        if (auto script = moduleScript(index, true))
            scripts.push_back(std::move(*script));
    }
    return scripts;
}

// MARK: Menus, files and the editor

std::string ModulesManager::displayTitle(const platform::Dictionary& record)
{
    auto* localized = platform::find(record, "titleLocalized");
    auto localizedTitle = [localized](const std::string& language) -> const std::string* {
        auto* entry = localized && localized->dictionary() ? platform::find(*localized->dictionary(), language) : nullptr;
        return entry ? entry->string() : nullptr;
    };
    if (auto* title = localizedTitle(interfaceLanguageCode()))
        return *title;
    if (auto* title = platform::find(record, "title"); title && title->isString())
        return *title->string();
    if (auto* title = localizedTitle("en"))
        return *title;
    return "Module";
}

std::vector<platform::Dictionary> ModulesManager::moduleMenuItems() const
{
    std::vector<platform::Dictionary> entries;
    for (auto& element : items()) {
        auto* record = element.dictionary();
        if (!record)
            continue;
        auto* title = platform::find(*record, "title");
        auto* id = moduleId(*record);
        platform::Dictionary entry { { "title", title && title->isString() ? *title->string() : std::string() },
            { "value", id ? *id : std::string() } };
        if (auto* icon = platform::find(*record, "icon"); icon && icon->data() && platform::Image::fromData(*icon->data()))
            entry.emplace("icon", *icon);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::pair<std::string, platform::Data>> ModulesManager::moduleFileData(int index) const
{
    if (index < 0 || index >= count())
        return std::nullopt;
    auto* record = items()[static_cast<std::size_t>(index)].dictionary();
    if (!record)
        return std::nullopt;
    auto text = ModuleFile::text(*record);
    return std::pair { ModuleFile::fileName(*record), platform::Data(text.begin(), text.end()) };
}

std::vector<platform::Dictionary> ModulesManager::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    if (key == "export")
        return {};
    return { { { "title", localizedString("ImportModule") }, { "key", "import" } },
        { { "title", localizedString("InstallDefaults") }, { "key", "defaults" } } };
}

void ModulesManager::performAddAction(std::optional<int> index, const platform::Dictionary& action, AddActionCompletion completion)
{
    performAddAction(index, action, {}, nullptr, std::move(completion));
}

void ModulesManager::performAddAction(std::optional<int> index, const platform::Dictionary& action,
    const platform::PopoverSource& sender,
    platform::ViewController* presenter, AddActionCompletion completion)
{
    auto key = stringValueForKey("key", action, "");
    if (key == "export") {
        if (index)
            exportModule(*index, platform::sourceView(sender), presenter);
    } else if (key == "import") {
        if (user())
            ModuleInstallation::importFiles(*user(), presenter, std::move(completion));
    } else if (key == "defaults") {
        installBuiltInModules();
        if (completion)
            completion(std::nullopt);
    }
}

void ModulesManager::exportModule(int index, platform::View* sender, platform::ViewController* presenter)
{
    auto file = moduleFileData(index);
    if (!file || !presenter)
        return;
    SharePresenting::present({ SharedFile { file->first, std::move(file->second) } }, sender, *presenter, user(), {});
}

std::shared_ptr<CollectionCell> ModulesManager::makeCell(const platform::Dictionary& record, int)
{
    std::shared_ptr<platform::Image> icon;
    if (auto* bytes = platform::find(record, "icon"); bytes && bytes->data()) {
        if (auto image = platform::Image::fromData(*bytes->data()))
            icon = *image;
    }
    return SearchEngineCell::makeCell(
        displayTitle(record), {}, std::nullopt, std::move(icon), true, boolValueForKey("enabled", record, false));
}

std::optional<std::string> ModulesManager::title() const { return localizedString("Modules"); }

bool ModulesManager::canEdit() const
{
    return !user() || user()->canEditSearchEnginesAndModules() || user()->loginSessions().empty();
}

iCloudSyncModeType ModulesManager::iCloudSyncMode() const { return settingSyncMode(user(), "iCloudSyncModules"); }

void ModulesManager::setICloudSyncMode(iCloudSyncModeType mode) { setSettingSyncMode(user(), "iCloudSyncModules", mode); }

} // namespace vu
