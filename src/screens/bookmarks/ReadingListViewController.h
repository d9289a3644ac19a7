#pragma once

#include "models/bookmarks/ReadingList.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>

namespace platform {
class BarButtonItem;
class ObserverToken;
class SegmentedControl;
}

namespace vu {

class WebURL;

// One folder of the reading list (unread or read), newest entry on top, with a switch between
// the two folders and an Add button that saves the current page. A tapped entry is marked read,
// the screen closes and the page opens. Row r shows the folder's entry n − 1 − r.
class ReadingListViewController final : public TableViewController {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using AddPageHandler = std::function<bool()>;

    static constexpr double kPreferredWidth = 450;
    // Folders of up to this many entries get their cells at once, longer ones on demand.
    static constexpr int kImmediateEntries = 3;

    ReadingListViewController(User&, AddPageHandler, OpenURLHandler);
    ~ReadingListViewController() override;

    ReadingList::Folder readType() const { return m_readType; }
    // The switch chose a folder (0 unread, 1 read); it is remembered for the next screen.
    void typeAction(int segment);
    void addPageAction();
    const std::shared_ptr<platform::SegmentedControl>& typeSwitch() const { return m_typeSwitch; }

    void viewDidLoad() override;

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> rightBarItems() override;
    std::shared_ptr<TableViewCell> makeLazyCell(IndexPath) override;
    std::optional<std::string> dragWebURL(IndexPath) override;
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable) override;
    void dropURLAt(const std::string& url, const std::optional<std::string>& title, IndexPath) override;

private:
    ReadingList* list() const;
    int entryCount() const;
    std::optional<platform::Dictionary> entryAtRow(int row) const;
    void open(const std::string& id, const WebURL&);

    ReadingList::Folder m_readType { ReadingList::Folder::unread };
    OpenURLHandler m_openURLHandler;
    AddPageHandler m_addPageHandler;
    std::shared_ptr<platform::BarButtonItem> m_addItem;
    std::shared_ptr<platform::BarButtonItem> m_typeItem;
    std::shared_ptr<platform::SegmentedControl> m_typeSwitch;
    std::unique_ptr<platform::ObserverToken> m_changeObserver;
};

} // namespace vu
