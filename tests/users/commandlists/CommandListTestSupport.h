#pragma once

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"
#include "users/commandlists/CommandAvailability.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu::test {

// Keeps the app's quick actions and names each command after its raw value.
class CommandListServices : public UserServices {
public:
    std::vector<ShortcutItem> shortcuts;

    void setShortcutItems(std::optional<std::vector<ShortcutItem>> items) override
    {
        shortcuts = items.value_or(std::vector<ShortcutItem> {});
    }
    std::vector<ShortcutItem> shortcutItems() const override { return shortcuts; }
    std::vector<std::string> commandTitles(int rawValue) const override { return { fmt::format("Command {}", rawValue) }; }
};

// A page on which every command can be used except the ones a test names.
class FakeAvailability : public CommandAvailability {
public:
    FakeAvailability(std::initializer_list<ToolbarItemType> unavailable = {})
        : m_unavailable(unavailable)
    {
    }
    bool isAvailable(User&, ToolbarItemType type) const override
    {
        return std::ranges::find(m_unavailable, type) == m_unavailable.end();
    }

private:
    CommandList m_unavailable;
};

// A data root with its users folder, a manual clock and the services above. The administrator
// may use every command.
class CommandListTest : public ::testing::Test {
protected:
    CommandListTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        UserServices::setCurrent(&m_services);
    }
    ~CommandListTest() override
    {
        UserServices::setCurrent(nullptr);
        platform::AppContainer::setRoot({});
    }

    static std::unique_ptr<User> makeUser(UserType type)
    {
        auto identifier = type == UserType::admin ? "admin"
            : type == UserType::guest             ? "guest"
            : type == UserType::kiosk             ? "kiosk"
                                                  : "6F9619FF-8B86-4011-B42D-00C04FC964FF";
        return std::make_unique<User>(identifier, true, type, "Ann");
    }

    // A custom user without the rights to print and to download.
    static std::unique_ptr<User> makeRestrictedUser()
    {
        auto user = makeUser(UserType::custom);
        user->settings().setValue(false, "userHasPrintOption");
        user->settings().setValue(false, "userHasDownloadOption");
        return user;
    }

    // The raw values stored under a key; nothing when the key holds no array.
    static std::optional<std::vector<std::int64_t>> stored(const Settings& settings, std::string_view key)
    {
        auto value = settings.valueForKey(key);
        auto* array = value.array();
        if (!array)
            return std::nullopt;
        std::vector<std::int64_t> rawValues;
        for (auto& element : *array)
            rawValues.push_back(element.integerValue(-1));
        return rawValues;
    }

    static void store(Settings& settings, std::string_view key, std::initializer_list<int> rawValues)
    {
        platform::Array array;
        for (int rawValue : rawValues)
            array.emplace_back(rawValue);
        settings.setValue(std::move(array), key);
    }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    CommandListServices m_services;
};

} // namespace vu::test
