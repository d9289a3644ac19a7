#pragma once

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Action.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu::test {

// Drives a screen as a person would: it shows a controller in a key window of its own and
// offers taps, typing, alert buttons, menu entries and key presses, and reads back what the
// screen shows. Every action ends with a layout pass and the main loop's pending work, so
// what the test reads next is what a person would see next.
class ScreenDriver {
public:
    explicit ScreenDriver(std::shared_ptr<platform::ViewController> root, platform::Size size = { 1024, 768 })
        : m_window(std::make_shared<platform::Window>(platform::Rect { {}, size }))
    {
        m_window->setRootViewController(std::move(root));
        m_window->makeKeyAndVisible();
        settle();
    }

    ~ScreenDriver()
    {
        m_window->close();
        m_window->setRootViewController(nullptr);
    }

    ScreenDriver(const ScreenDriver&) = delete;
    ScreenDriver& operator=(const ScreenDriver&) = delete;

    platform::Window& window() { return *m_window; }

    void settle()
    {
        m_window->layoutIfNeeded();
        platform::RunLoop::main().runUntilIdle();
        m_window->layoutIfNeeded();
    }

    // Reading the screen.

    // The last presented screen (the root when nothing is presented), or nullptr.
    platform::ViewController* presented() const
    {
        auto* top = m_window->topmostPresentedViewController();
        return top == m_window->rootViewController() ? nullptr : top;
    }

    // The screen a person looks at: the top of the presented chain, inside navigation stacks.
    platform::ViewController& currentScreen() const
    {
        auto* screen = m_window->topmostPresentedViewController();
        while (auto* navigation = dynamic_cast<platform::NavigationController*>(screen)) {
            if (!navigation->topViewController())
                break;
            screen = navigation->topViewController();
        }
        return *screen;
    }

    std::optional<std::string> title() const { return currentScreen().navigationItem().title(); }

    platform::TableView* table() const { return findView<platform::TableView>(currentScreen().view()); }

    // The texts of the rows on screen, top to bottom: each row's first text.
    std::vector<std::string> visibleRowTexts() const
    {
        std::vector<std::string> texts;
        if (auto* table = this->table()) {
            for (auto indexPath : table->indexPathsForVisibleRows())
                texts.push_back(firstText(table->cellForRow(indexPath)->contentView()).value_or(""));
        }
        return texts;
    }

    std::vector<std::string> sectionHeaders() const
    {
        std::vector<std::string> headers;
        if (auto* table = this->table()) {
            for (int section = 0; section < table->numberOfSections(); ++section)
                headers.push_back(table->headerTitle(section).value_or(""));
        }
        return headers;
    }

    platform::CollectionView* collectionView() const { return findView<platform::CollectionView>(currentScreen().view()); }

    // The texts of the items on screen, in item order: each item's first text, or the title
    // of its first button.
    std::vector<std::string> visibleItemTexts() const
    {
        std::vector<std::string> texts;
        if (auto* collection = collectionView()) {
            for (auto indexPath : collection->indexPathsForVisibleItems())
                texts.push_back(itemText(*collection->cellForItem(indexPath)).value_or(""));
        }
        return texts;
    }

    std::optional<platform::IndexPath> visibleItem(std::string_view text) const
    {
        auto* collection = collectionView();
        if (!collection)
            return std::nullopt;
        for (auto indexPath : collection->indexPathsForVisibleItems()) {
            if (itemText(*collection->cellForItem(indexPath)) == text)
                return indexPath;
        }
        return std::nullopt;
    }

    // Acting on the screen.

    void tap(platform::View& view)
    {
        // A tap may rebuild the screen that holds the view (a button row of a list): it stays for the tap.
        auto keptForTheTap = view.weak_from_this().lock();
        if (auto* control = dynamic_cast<platform::Control*>(&view))
            control->tap();
        for (auto& recognizer : std::vector(view.gestureRecognizers())) {
            if (recognizer->kind() == platform::GestureRecognizer::Kind::Tap)
                recognizer->recognize({ view.bounds().midX(), view.bounds().midY() });
        }
        settle();
    }

    // Taps the visible row whose text is `text`; fails the test when there is none.
    void tapRow(std::string_view text)
    {
        auto indexPath = visibleRow(text);
        ASSERT_TRUE(indexPath) << "no visible row " << text;
        table()->userTapRow(*indexPath);
        settle();
    }

    std::optional<platform::IndexPath> visibleRow(std::string_view text) const
    {
        auto* table = this->table();
        if (!table)
            return std::nullopt;
        for (auto indexPath : table->indexPathsForVisibleRows()) {
            if (firstText(table->cellForRow(indexPath)->contentView()) == text)
                return indexPath;
        }
        return std::nullopt;
    }

    // Taps a bar button of the current screen by title or accessibility label.
    void tapBarButton(std::string_view name)
    {
        auto& item = currentScreen().navigationItem();
        for (auto* items : { &item.leftBarButtonItems(), &item.rightBarButtonItems() }) {
            for (auto& button : *items) {
                if (button->title() == name || button->accessibilityLabel() == name) {
                    button->tap();
                    settle();
                    return;
                }
            }
        }
        ADD_FAILURE() << "no bar button " << name;
    }

    void goBack()
    {
        if (auto* navigation = currentScreen().navigationController())
            navigation->userTapBack();
        settle();
    }

    // Focuses the field and types the text at its caret.
    void typeText(platform::TextInput& input, std::string_view text)
    {
        if (auto* responder = dynamic_cast<platform::Responder*>(&input))
            responder->becomeFirstResponder();
        input.insertText(text);
        settle();
    }

    // Types into the current screen's search bar (replacing what it holds).
    void search(std::string text)
    {
        auto controller = currentScreen().navigationItem().searchController();
        ASSERT_TRUE(controller) << "the screen has no search bar";
        controller->searchBar().userSetText(std::move(text));
        settle();
    }

    void cancelSearch()
    {
        if (auto controller = currentScreen().navigationItem().searchController())
            controller->searchBar().userCancel();
        settle();
    }

    platform::AlertController* alert() const { return dynamic_cast<platform::AlertController*>(presented()); }

    void chooseAlertAction(std::string_view title)
    {
        auto* alert = this->alert();
        ASSERT_TRUE(alert) << "no alert is shown";
        for (auto& action : alert->actions()) {
            if (action->title() == title) {
                alert->tapAction(*action);
                settle();
                return;
            }
        }
        ADD_FAILURE() << "the alert has no button " << title;
    }

    // Follows titles through the menu's submenus and chooses the entry at the end.
    void chooseMenuEntry(const std::shared_ptr<platform::Menu>& menu, std::initializer_list<std::string_view> path)
    {
        chooseMenuEntryWithoutScreen(menu, path);
        settle();
    }

    // The same for a menu outside any window (a button's menu in a unit test).
    static void chooseMenuEntryWithoutScreen(const std::shared_ptr<platform::Menu>& menu, std::initializer_list<std::string_view> path)
    {
        ASSERT_TRUE(menu) << "no menu is shown";
        auto element = menu->elementAtTitlePath(std::span(path.begin(), path.size()));
        if (auto* action = dynamic_cast<platform::Action*>(element.get()))
            action->perform();
        else if (auto* command = dynamic_cast<platform::Command*>(element.get()))
            command->perform();
        else
            ADD_FAILURE() << "the menu has no entry at that path";
    }

    void longPressRowAndChoose(std::string_view row, std::initializer_list<std::string_view> path)
    {
        auto indexPath = visibleRow(row);
        ASSERT_TRUE(indexPath) << "no visible row " << row;
        chooseMenuEntry(table()->userLongPressRow(*indexPath), path);
    }

    // Taps the visible collection item whose text is `text`; fails the test when there is none.
    void tapItem(std::string_view text)
    {
        auto indexPath = visibleItem(text);
        ASSERT_TRUE(indexPath) << "no visible item " << text;
        collectionView()->userTapItem(*indexPath);
        settle();
    }

    // Lifts the visible row `row` of the current table and lets go onto the visible row
    // `target` (or just above it, for `Between`); the drag then ends. Returns whether the
    // table took the drop; fails the test when a row is missing or the row cannot be dragged.
    bool dragRow(std::string_view row, std::string_view target, platform::DropPosition position = platform::DropPosition::Onto)
    {
        auto from = visibleRow(row);
        auto to = visibleRow(target);
        if (!from || !to) {
            ADD_FAILURE() << "no visible row " << (from ? target : row);
            return false;
        }
        auto drag = table()->userBeginDrag(*from);
        if (!drag) {
            ADD_FAILURE() << "the row " << row << " cannot be dragged";
            return false;
        }
        platform::DropSession drop(drag);
        bool dropped = table()->userDrop(drop, *to, position);
        drag->end();
        settle();
        return dropped;
    }

    // Drops data from another app on the current table: onto or above the row at
    // `destination`, or below all rows without one. Returns whether the table took it.
    bool dropOnTable(std::vector<std::shared_ptr<platform::ItemProvider>> providers, std::optional<platform::IndexPath> destination,
        platform::DropPosition position = platform::DropPosition::Between)
    {
        auto* table = this->table();
        if (!table) {
            ADD_FAILURE() << "the screen has no table";
            return false;
        }
        std::vector<platform::DragItem> items;
        for (auto& provider : providers)
            items.push_back({ std::move(provider), std::nullopt });
        platform::DropSession drop(std::move(items));
        bool dropped = table->userDrop(drop, destination, position);
        settle();
        return dropped;
    }

    bool pressKey(std::string_view input, platform::KeyModifierFlags modifiers = 0)
    {
        bool handled = m_window->handleKeyPress(input, modifiers);
        settle();
        return handled;
    }

    // Closes the presented sheet or popover the way a person does: a tap outside or a swipe.
    void dismissByGesture()
    {
        auto* shown = presented();
        ASSERT_TRUE(shown) << "nothing is presented";
        shown->presentationController().userDismiss();
        settle();
    }

    // The first view of a kind in a subtree, depth first.
    template<typename T>
    static T* findView(platform::View& root)
    {
        if (auto* found = dynamic_cast<T*>(&root))
            return found;
        for (auto& subview : root.subviews()) {
            if (auto* found = findView<T>(*subview))
                return found;
        }
        return nullptr;
    }

    // The first text a label, text field or text view shows in a subtree.
    static std::optional<std::string> firstText(platform::View& root)
    {
        if (auto* label = dynamic_cast<platform::Label*>(&root); label && label->text())
            return label->text();
        if (auto* field = dynamic_cast<platform::TextField*>(&root))
            return field->text();
        if (auto* textView = dynamic_cast<platform::TextView*>(&root))
            return textView->text();
        for (auto& subview : root.subviews()) {
            if (auto text = firstText(*subview))
                return text;
        }
        return std::nullopt;
    }

    // A collection item's text: its first text, else its first button's title.
    static std::optional<std::string> itemText(platform::View& root)
    {
        if (auto text = firstText(root))
            return text;
        return firstButtonTitle(root);
    }

    static std::optional<std::string> firstButtonTitle(platform::View& root)
    {
        if (auto* button = dynamic_cast<platform::Button*>(&root); button && button->currentTitle())
            return button->currentTitle();
        for (auto& subview : root.subviews()) {
            if (auto title = firstButtonTitle(*subview))
                return title;
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<platform::Window> m_window;
};

} // namespace vu::test
