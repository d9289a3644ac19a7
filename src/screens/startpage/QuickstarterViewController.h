#pragma once

#include "ui/tables/TableViewController.h"

#include <functional>

namespace platform {
class BarButtonItem;
}

namespace vu {

class WebURL;

// The start page as a list: a section per group with its menu in the header, a row per tile
// with its picture. Rows open their page, are edited in edit mode, reorder and move between
// groups, are dragged out as links; links dropped between rows become tiles. The add menu adds
// the current tab's page or a group and restores or deletes the start page's backups.
class QuickstarterViewController final : public TableViewController {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    static constexpr double kIconSide = 48;

    QuickstarterViewController(User&, OpenURLHandler);

    void viewDidLoad() override;
    void addAction(std::shared_ptr<platform::BarButtonItem> sender);
    void groupAction(platform::View& sender);

    // The add menu's entries {"title", "icon"} (an empty one divides).
    std::vector<platform::Dictionary> addMenuEntries() const;
    void performAddMenuChoice(int index);

    // A header of the group: its title (tag 1) and the menu button (tag 2); the view's tag is the group.
    static std::shared_ptr<platform::View> makeHeaderView(const std::string& title, int groupIndex);

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> rightBarItems() override;
    bool canMoveRow(IndexPath, IndexPath) override { return true; }
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable) override;
    void moveRowInto(IndexPath from, IndexPath to) override;
    std::optional<std::string> dragWebURL(IndexPath) override;
    void dropURLAt(const std::string& url, const std::optional<std::string>& title, IndexPath) override;

private:
    void rebuild();
    void open(const WebURL&);
    void edit(const platform::Dictionary& tile, int groupIndex);
    void chooseBackup();

    OpenURLHandler m_openURLHandler;
    std::shared_ptr<platform::BarButtonItem> m_addItem;
};

} // namespace vu
