#pragma once

#include "users/UserOwnedStore.h"
#include "users/collections/ItemsCollection.h"

namespace platform {
class URL;
}

namespace vu {

// Text sizes per site in percent, one record {"filter": site pattern, "value": 20 to 500}
// per rule, kept in "textsize.plist" and synced as "TextSizes.plist". The patterns "*" and
// "*://*" are catch-alls: they size every page no other rule matches.
class TextSizeManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "textsize.plist";
    static constexpr std::string_view kLegacyFileName = "fontsizes.plist";
    static constexpr std::string_view kICloudFileName = "TextSizes.plist";
    static constexpr std::string_view kSyncSettingKey = "iCloudSyncSettingsTextSize";
    static constexpr std::int64_t kDefaultSize = 100;
    static constexpr std::int64_t kMinimumSize = 20;
    static constexpr std::int64_t kMaximumSize = 500;

    TextSizeManager(User*, std::optional<std::filesystem::path> userFolder);

    // The size of the first specific rule that matches, else of the first catch-all, else 100.
    std::int64_t textSize(const platform::URL&) const;
    // Adds, changes or (for 100) removes the specific rule of the page's host; catch-alls
    // are never changed here.
    void setTextSize(std::int64_t size, const platform::URL&);

    // Records of the older per-device list: the "childs" of the entry titled `deviceTitle`
    // ("iPhone" or "iPad"), each "delta" turned into "value" = delta + 100.
    static std::optional<platform::Array> convertLegacySizes(const platform::Value&, std::string_view deviceTitle);

    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyFileName); }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    // Of several "*" rules only the last one stays.
    void didLoad() override;
    // Clamps an integer "value" to 20...500.
    platform::Dictionary prepareItem(const platform::Dictionary&) const override;
    std::optional<std::string> title() const override;
    bool allowsDeleting() const override { return true; }
    // The pattern and its size.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    bool containsItem(const platform::Dictionary&) const override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends a catch-all of 100 and reports its position for the item editor.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

    // Off while the user's iCloud is off; else the setting "iCloudSyncSettingsTextSize".
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }

    // UserOwnedStore
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }
};

} // namespace vu
