#pragma once

#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ObserverToken;
}

namespace vu {

// One settings panel: a list screen whose sections and rows come from a panel description
// among the app's resources (an array of section dictionaries, each with its "items"). Every
// settings screen of the app is one, the root list of a settings window, its sub-panels and
// the panels other screens open directly. Rows write through at once; the screen rebuilds when
// a row asks for it and whenever the settings change as a whole.
class SettingsViewController : public TableViewController {
public:
    using FinishedHandler = std::function<void()>;
    using Item = platform::Dictionary;

    // Without a panel the screen shows the user's root panel (the administrator's view of it
    // with `asAdmin`). A screen with a finished handler runs it once, when its window goes.
    SettingsViewController(User*, std::optional<std::string> sessionId, std::optional<std::string> panelId,
        std::optional<std::string> key, bool asAdmin, FinishedHandler);
    ~SettingsViewController() override;

    const std::optional<std::string>& sessionId() const { return m_sessionId; }
    const std::optional<std::string>& panelId() const { return m_panelId; }
    // The qualifier: the name of the ordered-list entry the panel was opened for.
    const std::optional<std::string>& key() const { return m_key; }
    bool asAdmin() const { return m_asAdmin; }
    bool hasFinishedHandler() const { return static_cast<bool>(m_finishedHandler); }
    const std::vector<std::string>& hiddenKeys() const { return m_hiddenKeys; }
    const std::optional<std::string>& dismissAction() const { return m_dismissAction; }

    // Whether an item title of the panel, of a panel below it, or the help document of that
    // name holds the text, ignoring case. A panel met twice on one way down is not read again.
    bool panelContainsText(std::string_view panelName, std::string_view text) const;
    // After a row wrote a value: rebuilds the panel when the item asks for it.
    void updateDependents(const Item&);
    // The title again, in the interface language.
    virtual void localeTitleChanged();

    // Lets link rows open sub-panels by the name "SettingsViewController".
    static void registerScreen();

    // ViewController
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

protected:
    void buildSections() override;
    bool matchesSearch(std::string_view text, IndexPath stored, TableViewCell*) override;
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable) override;

private:
    std::optional<std::string> rootPanelName() const;
    void buildSection(const platform::Dictionary& section, const std::optional<std::string>& shownPanel);
    bool isSectionShown(const platform::Dictionary& section) const;
    std::vector<Item> itemsInStoredOrder(const platform::Dictionary& section) const;
    void hideKeysOfItem(const Item&, std::int64_t type);
    // Adds the rows of one item to the section being built; a few kinds add whole sections, and
    // the last of them becomes the section for the items that follow.
    void addRowsOfItem(const Item&, std::int64_t type, int& section);
    // The rows bound to the user's settings: value rows, actions, links and appearance rows.
    std::shared_ptr<TableViewCell> makeSettingsRow(const Item&, std::int64_t type);
    bool panelContainsText(std::string_view panelName, std::string_view text, std::set<std::string>& visited) const;
    std::optional<std::string_view> qualifier() const;
    void installAboutFooter();
    void finish();

    FinishedHandler m_finishedHandler;
    bool m_asAdmin { false };
    std::optional<std::string> m_sessionId;
    std::optional<std::string> m_panelId;
    std::optional<std::string> m_key;
    // The text key of the title: the panel's, or the sub-panel a detail column shows in its place.
    std::string m_titleKey;
    std::vector<std::string> m_hiddenKeys;
    std::optional<std::string> m_dismissAction;
    std::unique_ptr<platform::ObserverToken> m_localeObserver;
    std::unique_ptr<platform::ObserverToken> m_settingsObserver;
};

} // namespace vu
