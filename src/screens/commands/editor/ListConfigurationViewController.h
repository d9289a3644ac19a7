#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
}

namespace vu {

class CommandLists;

// The editor of the user's command lists: toolbars, fullscreen toolbars, the action, favicon
// and contextual menus with their groups, the text-selection menu and the quick actions. A panel
// description names the lists the screen edits (receivers), the palette of commands that may be
// placed in them, and ordinary settings rows before them. Commands are dragged between the lists
// and the palette, sent by each row's more button, added several at a time from a list's header,
// and the factory lists restored; every change goes to the settings at once and the screen
// rebuilds from them, so it always shows what is stored.
class ListConfigurationViewController : public TableViewController {
public:
    using FinishedHandler = std::function<void()>;

    // A list the screen edits: its list key, its folder (menu group or toolbar layout; empty for
    // none) and its localized header.
    struct ReceiverKey {
        std::string key;
        std::string folder;
        std::string header;
    };

    // Makes settings rows whose "controller" names this screen open it on their "defaultPanel".
    static void registerSettingsScreen();

    // The finished handler is kept with the screen; the editor itself never calls it.
    ListConfigurationViewController(
        User*, std::optional<std::string> sessionId, std::optional<std::string> panelId, FinishedHandler);

    const std::optional<std::string>& panelId() const { return m_panelId; }
    const std::optional<std::string>& sessionId() const { return m_sessionId; }
    // The sections of the panel description the user's settings leave on the screen.
    const std::vector<platform::Dictionary>& panelSections() const { return m_panelSections; }
    const std::vector<ReceiverKey>& receiverKeys() const { return m_receiverKeys; }
    // The first section after the settings sections: the first receiver.
    int rootFolderSection() const { return m_rootFolderSection; }

    // Offers to restore the factory lists of every list on the screen.
    void defaultsAction(platform::BarButtonItem&);
    // Offers the palette's commands to append to the list whose header holds the button.
    void headerAction(platform::Button&);

    void viewDidLoad() override;

protected:
    void buildSections() override;
    std::optional<BarItems> rightBarItems() override;
    bool matchesSearch(std::string_view text, IndexPath stored, TableViewCell*) override;
    bool canMoveRow(IndexPath source, IndexPath destination) override;
    void didMoveRow(IndexPath source, IndexPath destination, const std::optional<std::string>& movable) override;

private:
    enum class SectionKind { Settings, Receiver, Palette };

    void loadPanel();
    SectionKind kindOf(int section) const;
    std::string text(int section, std::string_view key) const;
    CommandList commandsOf(CommandLists&, int section) const;
    void addSettingsRows(const platform::Dictionary& item, int section);
    void addCommandRows(int section);
    std::shared_ptr<platform::View> headerView(int section, const std::string& header);
    void sendRow(const TableViewCell&, int target);
    void moveCommand(IndexPath source, IndexPath destination);
    void rebuild();

    FinishedHandler m_finishedHandler;
    std::optional<std::string> m_panelId;
    std::optional<std::string> m_sessionId;
    std::vector<platform::Dictionary> m_panelSections;
    std::vector<ReceiverKey> m_receiverKeys;
    int m_rootFolderSection { 0 };
};

// Keeps a list within a limit after a command was placed in it: from the end towards the front,
// every command but the first occurrence of the spared one is removed until at most `limit`
// remain. No limit leaves the list as it is.
void applyLimit(std::optional<std::int64_t> limit, ToolbarItemType spared, CommandList&);

} // namespace vu
