#pragma once

#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"

namespace platform {
class URL;
}

namespace vu {

// The looks a page can be darkened with, by raw value; 7 and above make none.
enum class DarkModeType : int { off = 0, standard, inverting, dimming, sepia, grayscale, alternative };

// The user's dark mode per site, "darkmodes.plist": rules {"filter": site pattern, "mode": raw
// value}, older ones {"filter", "delta"}. The first rule that matches a page decides, rules for
// every page ("*", "*://*") only when no other does, else the standard look. The setting
// "darkMode" switches darkening on. The tab runs darkModeScript after every load: it keeps one
// style element with the id "viduv_darkmode" in the page, filled with the look's style sheet, or
// removes it.
class DarkModeManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "darkmodes.plist";
    static constexpr std::string_view kICloudFileName = "DarkModes.plist";
    static constexpr std::string_view kSyncSettingKey = "iCloudSyncSettingsDarkMode";
    static constexpr std::string_view kRemovalScript
        = "var style = document.getElementById('viduv_darkmode'); if (style) { style.parentNode.removeChild(style); }";
    // The link colour of the alternative look, light blue on black.
    static constexpr std::string_view kAlternativeLinkColor = "8ab4f8";

    DarkModeManager(User*, std::optional<std::filesystem::path> userFolder);

    // The raw value (0 to 6) that applies to the page.
    int modeForURL(const platform::URL&) const;
    // A rule "*://host/*" for the page's host ("*" without one), placed before any broader rule
    // that applied to the page, so the other pages of that rule keep their look.
    void setModeForURL(int mode, const platform::URL&);
    std::string darkModeScript(const platform::URL&) const;

    // The looks' titles in raw-value order, and one look's title.
    static std::vector<std::string> modeTitles();
    static std::string modeTitle(int mode);
    // The look's style sheet; nothing for off and for values without a look.
    static std::optional<std::string> styleSheet(int mode);

    // ItemsCollection
    std::optional<int> firstIndex(const Predicate& predicate) const override { return firstIndexOfItems(predicate); }
    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> title() const override;
    bool allowsDeleting() const override { return true; }
    void didLoad() override;
    bool containsItem(const platform::Dictionary&) const override;
    // The pattern over the look's title.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // A new rule for every page, off, opened for editing.
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

    // UserOwnedStore
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }

private:
    std::optional<int> indexOfRuleForURL(const platform::URL&) const;
};

} // namespace vu
