/*
 * Searches the text of a tab's page from a small popover by calling script functions inside the
 * page. The page script is evaluated first, then the screen is shown, and loading its view already
 * runs a first search with the last term. Typing, the arrows and the clear button all end in
 * evaluate, which reaches the tab through a weak reference and does nothing once the tab is
 * closed. Matches are marked in the page itself, so leaving the screen has to remove the marks.
 */
#include "screens/siterules/PageSearchViewController.h"

#include "commands/CommandTab.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/StackView.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    std::shared_ptr<platform::Button> makeSearchButton(std::string_view symbol)
    {
        auto button = std::make_shared<platform::Button>();
        button->setImage(platform::Image::systemImage(symbol));
        button->setBackgroundColor(platform::Color::secondarySystemBackground());
        button->setCornerRadius(7);
        return button;
    }

} // namespace

std::shared_ptr<PageSearchViewController> PageSearchViewController::present(
    CommandTab& tab, platform::ViewController* presenter, platform::View* anchor)
{
    // This runs before the screen exists because viewDidLoad can search at once. It uses the same
    // content world as evaluate, since functions defined in one world cannot be called from
    // another.
    if (auto source = platform::Bundle::main().textOfResource("searchpage", "js"))
        tab.evaluateJavaScript(std::move(*source), std::nullopt, platform::ContentWorld::defaultClient());
    auto controller = std::make_shared<PageSearchViewController>();
    // The tab has to be set before presenting: viewDidLoad takes the user and the last search term
    // from it.
    controller->m_browser = tab.weakCommandTab();
    // Without a presenter the caller gets the prepared controller and shows it itself.
    if (!presenter)
        return controller;
    PopoverSource source;
    if (anchor)
        source = anchor->sharedView();
    presentAsPopover(*controller, source, *presenter);
    return controller;
}

void PageSearchViewController::loadView()
{
    auto root = std::make_shared<platform::View>();
    auto field = std::make_shared<platform::TextField>();
    field->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
    field->setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    auto previous = makeSearchButton("chevron.up");
    auto next = makeSearchButton("chevron.down");
    auto clear = makeSearchButton("xmark");
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Makes a tap handler from a member function. The buttons belong to this screen's view, so the
    // handler holds the screen weakly to avoid a cycle.
    auto onTap = [weakSelf](void (PageSearchViewController::*action)()) {
        return [weakSelf, action](platform::Control&) {
            if (auto self = std::static_pointer_cast<PageSearchViewController>(weakSelf.lock()))
                ((*self).*action)();
        };
    };
    previous->addAction(platform::kControlEventTouchUpInside, onTap(&PageSearchViewController::prevAction));
    next->addAction(platform::kControlEventTouchUpInside, onTap(&PageSearchViewController::nextAction));
    clear->addAction(platform::kControlEventTouchUpInside, onTap(&PageSearchViewController::clearAction));
    m_searchField = field;
    m_prevButton = previous;
    m_nextButton = next;
    m_clearButton = clear;

    auto row = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { field, previous, next, clear });
    row->setAxis(platform::LayoutAxis::Horizontal);
    row->setSpacing(8);
    // The row is placed by the constraints below; automatic ones made from its frame would
    // conflict with them.
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(row);
    // The offsets are added to the root's edges, so right and bottom need negative ones: in a root
    // 400 wide the row runs from 8 to 392.
    for (auto [attribute, inset] : { std::pair { platform::LayoutAttribute::Top, 8.0 }, { platform::LayoutAttribute::Left, 8.0 },
             { platform::LayoutAttribute::Bottom, -8.0 }, { platform::LayoutAttribute::Right, -8.0 } }) {
        platform::LayoutConstraint::make(*row, attribute, platform::LayoutRelation::Equal, root.get(), attribute, 1, inset)
            ->setActive(true);
    }
    // The buttons have a fixed width, which leaves the remaining width to the text field.
    for (auto& button : { previous, next, clear }) {
        platform::LayoutConstraint::make(*button, platform::LayoutAttribute::Width, platform::LayoutRelation::Equal, nullptr,
            platform::LayoutAttribute::NotAnAttribute, 1, 36)
            ->setActive(true);
    }
    setView(root);
}

void PageSearchViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    auto fitting = view().systemLayoutSizeFitting({ 0, 0 }, 750, 750);
    // The fitted size is as small as the content allows, so the width is stretched to give room
    // for typing: 200 by 50 becomes 500 by 47.5.
    setPreferredContentSize({ fitting.width * 2.5, fitting.height * 0.95 });
    auto tab = m_browser.lock();
    auto* user = tab ? tab->user() : nullptr;
    // A private tab starts with an empty field, so terms from ordinary browsing do not show up
    // there.
    if (tab && user && !tab->isPrivate()) {
        if (auto term = TabServices::current().latestSearchTerm(*user))
            searchField()->setText(*term);
    }
    searchField()->setPlaceholder(localizedString("Search"));
    searchField()->setDelegate(std::static_pointer_cast<PageSearchViewController>(sharedController()));
    // The text has to be in the field by now. The search is not recorded, because the term comes
    // from the stored ones; an empty field searches nothing.
    search(false);
}

void PageSearchViewController::viewWillDisappear(bool animated)
{
    KeyCommandViewController::viewWillDisappear(animated);
    evaluate("unselectKeywords()");
}

bool PageSearchViewController::textFieldShouldReturn(platform::TextField& field)
{
    field.endEditing(true);
    // Only a search confirmed with the return key may be recorded.
    search(true);
    return false;
}

// The argument is the step through the matches: -1 goes back, 1 goes forward.
void PageSearchViewController::prevAction() { evaluate("selectKeyword(-1)"); }
void PageSearchViewController::nextAction() { evaluate("selectKeyword(1)"); }
void PageSearchViewController::clearAction() { evaluate("unselectKeywords()"); }

void PageSearchViewController::search(bool record)
{
    auto* field = searchField();
    if (!field || field->text().empty())
        return;
    auto text = field->text();
    // Double quotes are dropped from the term, so "red fox" typed with quotes is searched and
    // recorded without them.
    std::erase(text, '"');
    // The term is put into the script as an escaped literal, so backslashes or line breaks in it
    // cannot end the string early.
    evaluate("selectKeywords(" + javaScriptStringLiteral(text) + ")");
    auto tab = m_browser.lock();
    auto* user = tab ? tab->user() : nullptr;
    // Either kind of privacy, the tab's own or the user's "privateMode" setting, keeps the term
    // from being stored. The user is checked first: a user implies a tab, which makes the
    // following access valid.
    if (!record || !user || tab->isPrivate() || user->settings().boolForKey("privateMode", false))
        return;
    TabServices::current().addSearchTerm(*user, text);
}

void PageSearchViewController::evaluate(std::string script)
{
    if (auto tab = m_browser.lock())
        tab->evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient());
}

} // namespace vu
