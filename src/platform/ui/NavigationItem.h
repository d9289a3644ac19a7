/*
 * Holds the settings a screen offers to the navigation bar. The setters only store their values
 * and notify nobody; a reader has to ask again to see a change. NavigationController does so
 * through stacksSearchBar, which combines the search controller and the placement to decide
 * whether the bar needs a second row.
 */
#pragma once

#include "platform/ui/BarButtonItem.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Forward declarations are enough because this header only holds these types through shared_ptr;
// code that uses their members needs the full headers.
class SearchController;
class View;

// What a controller shows in the navigation bar while it is on top of a navigation stack.
class NavigationItem {
public:
    enum class BackButtonDisplayMode { Default, Generic, Minimal };
    // For stacksSearchBar, Automatic counts the same as Stacked; only Inline gives up the separate
    // row.
    enum class SearchBarPlacement { Automatic, Inline, Stacked };
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    // No title and an empty title are different values; a reader must check for the first before
    // using the string.
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    // A view shown in place of the title.
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view) { m_titleView = std::move(view); }
    const Items& leftBarButtonItems() const { return m_leftItems; }
    void setLeftBarButtonItems(Items items) { m_leftItems = std::move(items); }
    // A null item empties the list instead of storing a null entry, so passing null is the way to
    // clear this side. Any earlier items are replaced, not added to.
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { m_leftItems = item ? Items { std::move(item) } : Items {}; }
    const Items& rightBarButtonItems() const { return m_rightItems; }
    void setRightBarButtonItems(Items items) { m_rightItems = std::move(items); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { m_rightItems = item ? Items { std::move(item) } : Items {}; }
    bool leftItemsSupplementBackButton() const { return m_leftItemsSupplementBackButton; }
    void setLeftItemsSupplementBackButton(bool supplements) { m_leftItemsSupplementBackButton = supplements; }
    BackButtonDisplayMode backButtonDisplayMode() const { return m_backButtonDisplayMode; }
    void setBackButtonDisplayMode(BackButtonDisplayMode mode) { m_backButtonDisplayMode = mode; }
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides) { m_hidesBackButton = hides; }

    const std::shared_ptr<SearchController>& searchController() const { return m_searchController; }
    // With the placement left at Automatic, setting a controller raises navigationBarHeight from
    // 44 to 88 while the bar is shown, and setting null takes it back to 44. The stack's preferred
    // size follows when it is next adopted, for instance after a layout pass.
    void setSearchController(std::shared_ptr<SearchController> controller) { m_searchController = std::move(controller); }
    bool hidesSearchBarWhenScrolling() const { return m_hidesSearchBarWhenScrolling; }
    // This does not enter into stacksSearchBar: the row counts towards the bar's height whichever
    // way it is set.
    void setHidesSearchBarWhenScrolling(bool hides) { m_hidesSearchBarWhenScrolling = hides; }
    SearchBarPlacement preferredSearchBarPlacement() const { return m_searchBarPlacement; }
    void setPreferredSearchBarPlacement(SearchBarPlacement placement) { m_searchBarPlacement = placement; }
    // Whether the search bar stands in a row of its own under the title and the bar buttons, as
    // the system places it unless asked to put it inline.
    bool stacksSearchBar() const { return m_searchController && m_searchBarPlacement != SearchBarPlacement::Inline; }

private:
    std::optional<std::string> m_title;
    std::shared_ptr<View> m_titleView;
    Items m_leftItems;
    Items m_rightItems;
    bool m_leftItemsSupplementBackButton { false };
    BackButtonDisplayMode m_backButtonDisplayMode { BackButtonDisplayMode::Default };
    bool m_hidesBackButton { false };
    std::shared_ptr<SearchController> m_searchController;
    bool m_hidesSearchBarWhenScrolling { true };
    SearchBarPlacement m_searchBarPlacement { SearchBarPlacement::Automatic };
};

} // namespace platform
