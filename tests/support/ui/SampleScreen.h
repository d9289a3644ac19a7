/*
 * Shows an editable list of names in sections, filtered by a search and wired to its menus, alert
 * and keys. The names live in one public vector; the table callbacks reach it through a filtered
 * index that is worked out anew on each call, so a change to the names or the search text needs
 * only a reload of the table. Handlers that outlive the call that made them hold weak pointers and
 * do nothing once their target is gone. The main screen therefore has to be owned by a shared_ptr,
 * and opening a row needs a navigation controller around it.
 */
#pragma once

// A small screen built the way the app builds its list screens: sections with a search bar,
// rows that open a detail screen, an alert that asks for a name, a popover, a row menu and
// key commands. The headless tests and the GTK presenter's tests drive the same screen.

#include "platform/ui/Action.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableViewController.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace vu::test::sample {

using namespace platform;


inline std::string lowercase(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 127 may become. Each byte is converted on its own, so
    // multi-byte characters are not folded as a whole.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class DetailScreen : public ViewController {
public:
    explicit DetailScreen(std::string name) { setTitle(std::move(name)); }
    // Counts each appearance, so coming back to the same screen counts again.
    void viewWillAppear(bool) override { ++appearances; }
    int appearances { 0 };
};

class InfoScreen : public ViewController, public AdaptivePresentationControllerDelegate {
public:
    InfoScreen() { setPreferredContentSize({ 300, 120 }); }
    ModalPresentationStyle adaptivePresentationStyle(PresentationController&, const TraitCollection&) override
    {
        // None asks for no adaptation, so the popover stays a popover where little room would
        // otherwise turn it into another style.
        return ModalPresentationStyle::None;
    }
    void presentationControllerDidDismiss(PresentationController&) override { ++closedByUser; }
    int closedByUser { 0 };
};

class ProduceScreen : public TableViewController, public SearchResultsUpdating, public SearchControllerDelegate {
public:
    struct Section {
        std::string title;
        std::vector<std::string> names;
    };

    ProduceScreen()
        : TableViewController(TableViewStyle::Grouped)
    {
        setTitle("Produce");
    }

    // The unfiltered names, in display order. Code that changes them has to call reloadData() on
    // the table afterwards, as the handlers below do.
    std::vector<Section> sections { { "Fruits", { "Apple", "Banana", "Cherry" } }, { "Vegetables", { "Carrot", "Leek" } } };
    // The screen last shown by showInfo(), null before the first call. Holding it here lets a test
    // still read closedByUser after the popover has closed.
    std::shared_ptr<InfoScreen> info;
    int viewAppearances { 0 };

    void viewDidLoad() override
    {
        m_search = std::make_shared<SearchController>();
        m_search->setSearchResultsUpdater(this);
        m_search->setDelegate(this);
        navigationItem().setSearchController(m_search);
        // The button is held by this screen's own navigation item, so a strong pointer in its
        // handler would form a cycle and keep the screen alive forever.
        std::weak_ptr<Responder> weakSelf = weak_from_this();
        auto add = BarButtonItem::make("Add", nullptr, BarButtonItem::Style::Plain, "addAction:", [weakSelf](BarButtonItem&) {
            if (auto self = std::static_pointer_cast<ProduceScreen>(weakSelf.lock()))
                self->askForName();
        });
        navigationItem().setRightBarButtonItem(add);
    }

    void viewWillAppear(bool animated) override
    {
        TableViewController::viewWillAppear(animated);
        ++viewAppearances;
    }

    // Like the app's list screens, the screen takes the keyboard when it appears.
    bool canBecomeFirstResponder() const override { return true; }
    void viewDidAppear(bool animated) override
    {
        TableViewController::viewDidAppear(animated);
        becomeFirstResponder();
    }

    void askForName()
    {
        auto alert = AlertController::make("New Fruit", "Name the fruit", AlertController::Style::Alert);
        alert->addTextField([](TextField& field) { field.setPlaceholder("Name"); });
        // The alert owns its actions and they own their handlers, so the OK handler refers to the
        // alert weakly to avoid a cycle.
        std::weak_ptr<AlertController> weakAlert = alert;
        std::weak_ptr<Responder> weakSelf = weak_from_this();
        alert->addAction(AlertAction::make("Cancel", AlertAction::Style::Cancel));
        alert->addAction(AlertAction::make("OK", AlertAction::Style::Default, [weakAlert, weakSelf](AlertAction&) {
            auto self = std::static_pointer_cast<ProduceScreen>(weakSelf.lock());
            auto alert = weakAlert.lock();
            // An empty name changes nothing. Other text is taken as typed, with no trimming and no
            // check for duplicates, and goes to the end of the first section. During a search the
            // new row shows only if it matches.
            if (!self || !alert || alert->textFields().front()->text().empty())
                return;
            self->sections[0].names.push_back(alert->textFields().front()->text());
            self->tableView().reloadData();
        }));
        present(alert);
    }

    void showInfo(View& anchor)
    {
        info = std::make_shared<InfoScreen>();
        // The style is set before the popover controller is asked for, and the anchor and delegate
        // are in place before the screen is presented. The delegate is the presented screen
        // itself, which the info member keeps alive.
        info->setModalPresentationStyle(ModalPresentationStyle::Popover);
        auto* popover = info->popoverPresentationController();
        popover->setSourceView(&anchor);
        popover->setSourceRect(anchor.bounds());
        popover->setPermittedArrowDirections(kPopoverArrowUp | kPopoverArrowDown);
        popover->setDelegate(info.get());
        present(info);
    }

    std::vector<std::shared_ptr<KeyCommand>> keyCommands() override
    {
        std::weak_ptr<Responder> weakSelf = weak_from_this();
        // Locks the weak pointer at each key press, not once here, so the commands never extend
        // the screen's life.
        auto self = [weakSelf] { return std::static_pointer_cast<ProduceScreen>(weakSelf.lock()); };
        return {
            KeyCommand::make("n", kKeyModifierCommand, "New Fruit", "newAction:", [self](Command&) {
                if (auto screen = self())
                    screen->askForName();
            }),
            KeyCommand::make("f", kKeyModifierCommand, "Find", "findAction:", [self](Command&) {
                if (auto screen = self())
                    screen->m_search->setActive(true);
            }),
        };
    }

    // The rows shown: every row, or those matching the search text.
    std::vector<std::pair<int, std::vector<int>>> shown() const
    {
        // Pairs each section that has matches with the indices of its matching rows, both counted
        // in the unfiltered vector. Searching "EE" in the initial names gives one pair, section 1
        // with row 1 (Leek), so Vegetables becomes displayed section 0. Sections without rows are
        // left out even when no search is active.
        std::vector<std::pair<int, std::vector<int>>> result;
        // An inactive search counts as empty text and lets every row through, whatever its bar
        // still holds. The null check covers calls made before viewDidLoad().
        auto text = m_search && m_search->isActive() ? lowercase(m_search->searchBar().text().value_or("")) : std::string();
        for (int section = 0; section < static_cast<int>(sections.size()); ++section) {
            std::vector<int> rows;
            for (int row = 0; row < static_cast<int>(sections[section].names.size()); ++row) {
                if (text.empty() || lowercase(sections[section].names[row]).find(text) != std::string::npos)
                    rows.push_back(row);
            }
            if (!rows.empty())
                result.emplace_back(section, rows);
        }
        return result;
    }

    // Turns a displayed position into the name: with the "EE" search above, section 0 and row 0
    // lead to sections[1].names[1]. The position must come from the current shown() result, as
    // nothing is range-checked. The reference points into the sections and lasts only until their
    // names change.
    const std::string& nameAt(IndexPath indexPath) const
    {
        auto [section, rows] = shown()[indexPath.section];
        return sections[section].names[rows[indexPath.row]];
    }

    void updateSearchResults(SearchController&) override { tableView().reloadData(); }
    void didDismissSearchController(SearchController&) override { tableView().reloadData(); }

    int numberOfSections(TableView&) override { return static_cast<int>(shown().size()); }
    int numberOfRows(TableView&, int section) override { return static_cast<int>(shown()[section].second.size()); }
    std::optional<std::string> titleForHeader(TableView&, int section) override { return sections[shown()[section].first].title; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        // A reused cell still carries its previous row's content, so the text and the accessory
        // are set on both paths.
        auto cell = table.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel().setText(nameAt(indexPath));
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    void didSelectRow(TableView& table, IndexPath indexPath) override
    {
        table.deselectRow(indexPath, true);
        navigationController()->pushViewController(std::make_shared<DetailScreen>(nameAt(indexPath)));
    }
    std::shared_ptr<ContextMenuConfiguration> contextMenuConfiguration(TableView& table, IndexPath indexPath, Point) override
    {
        // The menu remembers the name by copy, not the index path, because rows may move or be
        // filtered before an entry is chosen.
        auto name = nameAt(indexPath);
        std::weak_ptr<Responder> weakSelf = weak_from_this();
        auto* cell = table.cellForRow(indexPath);
        // Empty when the row has no cell at the moment; the Info entry then does nothing.
        std::weak_ptr<View> weakCell = cell ? cell->sharedView() : nullptr;
        auto configuration = std::make_shared<ContextMenuConfiguration>();
        configuration->actionProvider = [name, weakSelf, weakCell](const Menu::Children&) {
            auto remove = Action::make("Delete", nullptr, "delete", [name, weakSelf](Action&) {
                auto self = std::static_pointer_cast<ProduceScreen>(weakSelf.lock());
                if (!self)
                    return;
                // Deletion goes by name, so each equal name disappears from every section, not
                // just the row pressed.
                for (auto& section : self->sections)
                    std::erase(section.names, name);
                self->tableView().reloadData();
            });
            remove->setAttributes(kMenuElementDestructive);
            auto info = Action::make("Info", nullptr, "info", [weakSelf, weakCell](Action&) {
                auto self = std::static_pointer_cast<ProduceScreen>(weakSelf.lock());
                if (auto cell = weakCell.lock(); self && cell)
                    self->showInfo(*cell);
            });
            // Delete sits one level down, so its title path is More, then Delete, while Info is
            // directly at the top.
            return Menu::make("", { info, Menu::make("More", { remove }) });
        };
        return configuration;
    }

private:
    std::shared_ptr<SearchController> m_search;
};

} // namespace vu::test::sample
