#pragma once

#include "commands/ToolbarItemType.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
class ObserverToken;
}

namespace vu {

class Bookmarks;
class WebURL;

// The bookmarks as a list screen. One screen shows either the container (rows that lead to the
// bookmarks, the start page, the history, the reading list and the home page, as the settings
// switch them on) or one folder of the tree, a row per child in stored order. A folder row pushes
// the folder's screen, a bookmark closes the presentation and opens its address. The folders the
// user walked through are kept in the store's navigation stack and walked again the next time the
// bookmarks are shown.
class BookmarksViewController final : public TableViewController, public PopoverContent {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using AddPageHandler = std::function<bool()>;

    struct ContainerRow {
        ToolbarItemType kind;
        std::string id;
        std::string title;
    };
    struct Options {
        std::optional<std::string> folderId;
        // None: the text of "Bookmarks".
        std::optional<std::string> title;
        bool readOnly { false };
        bool isFavoritesFolder { false };
        // A search to start when the screen first shows.
        std::optional<std::string> defaultSearchTerm;
        // The screen the container's bookmarks row opens: it follows the root when it is replaced.
        bool isRootFolder { false };
    };

    static constexpr int kImmediateCells = 250;
    static constexpr double kPreferredWidth = 450;

    BookmarksViewController(User&, Options, AddPageHandler, OpenURLHandler);
    ~BookmarksViewController() override;

    const std::optional<std::string>& folderId() const { return m_folderId; }
    bool isReadOnly() const { return m_readOnly; }
    bool isSmartFolder() const { return m_isSmartFolder; }
    bool isRootFolder() const { return m_isRootFolder; }
    bool isFavoritesFolder() const { return m_isFavoritesFolder; }
    const std::optional<platform::Array>& bookmarks() const { return m_bookmarks; }
    // Whether the screen shows the container; its rows are read from the settings once.
    bool isContainer();
    const std::vector<ContainerRow>& containerContent();

    // The screens that fill the navigation controller when the bookmarks are shown: this one,
    // then the path the user walked last time. None: this screen alone.
    std::optional<std::vector<std::shared_ptr<platform::ViewController>>> defaultViewControllers() override;

    // The tree was replaced from outside: a screen whose folder is gone leaves, the others rebuild.
    void reloadAfterChange();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The bar buttons of an editable folder (BookmarksViewControllerActions.cpp).
    void showSortMenu(std::shared_ptr<platform::BarButtonItem> sender);
    void showAddMenu(std::shared_ptr<platform::BarButtonItem> sender);
    void showMoveMenu(std::shared_ptr<platform::BarButtonItem> sender);
    void deleteSelectionAction();
    // The add menu's entry at the position, as a person would choose it.
    void performAddMenuChoice(int position);
    const std::shared_ptr<platform::BarButtonItem>& sortButton() const { return m_sortButton; }
    const std::shared_ptr<platform::BarButtonItem>& addButton() const { return m_addButton; }
    const std::shared_ptr<platform::BarButtonItem>& moveButton() const { return m_moveButton; }
    const std::shared_ptr<platform::BarButtonItem>& trashButton() const { return m_trashButton; }

protected:
    void configure() override;
    void buildSections() override;
    std::shared_ptr<TableViewCell> makeLazyCell(IndexPath) override;
    bool matchesSearch(std::string_view text, IndexPath, TableViewCell*) override;
    bool supportsMultiSelect() override;
    void selectionChanged(const std::optional<std::vector<IndexPath>>&) override;
    std::optional<BarItems> leftBarItems() override;
    std::optional<BarItems> rightBarItems() override;
    std::optional<BarItems> editingLeftBarItems() override;
    std::optional<BarItems> editingRightBarItems() override;
    std::vector<std::map<std::string, std::string>> selectAllMenuItems() override;
    std::optional<bool> selectionState(IndexPath, const std::optional<std::string>& menuId) override;
    // Asks first when the user's "requiresDeletePrompt" is on.
    bool deleteNeedsConfirmation(IndexPath) override;
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable) override;
    std::optional<std::string> dragWebURL(IndexPath) override;
    bool canDropInto(std::optional<IndexPath>) override;
    void moveRowInto(IndexPath from, IndexPath to) override;
    void dropURLInto(const std::string& url, const std::optional<std::string>& title, IndexPath) override;
    void dropURLAt(const std::string& url, const std::optional<std::string>& title, IndexPath) override;

private:
    Bookmarks* store() const;
    std::shared_ptr<TableViewCell> makeCell(int row);
    std::shared_ptr<TableViewCell> makeContainerCell(const ContainerRow&);
    const platform::Dictionary* nodeAt(int row) const;
    OpenURLHandler childOpenHandler();
    void open(const WebURL&);
    void selectNode(const platform::Dictionary& node, bool editing);
    void openContainerRow(const ContainerRow&);
    void pushChild(std::shared_ptr<platform::ViewController>, const std::string& entry);
    std::shared_ptr<BookmarksViewController> makeFolderScreen(Options, OpenURLHandler);
    void makeBarButtons();
    std::vector<platform::Dictionary> selectedNodes();
    void addAndEdit(platform::Dictionary item);
    void restoreBackup(int choice, int backups);
    void startDefaultSearch();
    void trimNavigationStack();
    bool nodeMatches(const platform::Dictionary& node, std::string_view text) const;

    std::optional<std::string> m_folderId;
    OpenURLHandler m_openURLHandler;
    AddPageHandler m_addToReadingListHandler;
    std::optional<std::vector<ContainerRow>> m_containerContent;
    bool m_isSmartFolder { false };
    bool m_readOnly { false };
    bool m_isRootFolder { false };
    bool m_isFavoritesFolder { false };
    std::optional<std::string> m_defaultSearchTerm;
    std::optional<platform::Array> m_bookmarks;
    std::unique_ptr<platform::ObserverToken> m_changeObserver;
    bool m_hasBarButtons { false };
    std::shared_ptr<platform::BarButtonItem> m_sortButton;
    std::shared_ptr<platform::BarButtonItem> m_addButton;
    std::shared_ptr<platform::BarButtonItem> m_moveButton;
    std::shared_ptr<platform::BarButtonItem> m_trashButton;
};

} // namespace vu
