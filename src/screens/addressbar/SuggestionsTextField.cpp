/*
 * Runs the address entry that lies over a browser pane. present() builds the field and starts the
 * first searches, and each edit starts them again. The sources answer separately through
 * takeInSuggestions(), which stores their rows in m_searchSuggestionsTemplate and rebuilds
 * m_searchSuggestions, the list the table and the arrow keys work on. A chosen row or typed text
 * goes to the open handler, and dismiss() then fades the field out and removes it. User and
 * controller are looked up from the field at each use and may be null.
 */
#include "screens/addressbar/SuggestionsTextField.h"

#include "models/addressbar/entry/AddressEntryServices.h"
#include "screens/addressbar/SuggestionsCell.h"
#include "models/addressbar/entry/TypedText.h"
#include "models/addressbar/search/SearchEngines.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/storage/LogFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotificationInfo.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/KeyboardAccessoryView.h"
#include "ui/controls/TextField.h"
#include "ui/controls/ToolbarElement.h"
#include "ui/tables/BookmarkContextualMenu.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "users/commandlists/CommandLists.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vu {

namespace {

using platform::IndexPath;
using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;
using platform::Value;

constexpr double kEntrySpacing = 8;
constexpr double kSeparatorGap = 12;
constexpr double kKeyboardDefaultDuration = 0.25;
constexpr double kFrameChangeOffset = 44;
constexpr double kFirstHeaderHeight = 16;
constexpr double kHeaderHeight = 6;
constexpr double kFooterHeight = 4;
constexpr std::string_view kQRCodeKey = "#qrcode#";
constexpr std::string_view kPasteKey = "#paste#";

// The sources, their row icons, and whether the sort setting may reorder their rows.
struct SourceInfo {
    std::string_view key;
    std::string_view icon;
    bool sortable;
};
// The order of this table doesn't affect the list; Settings::completionOrder() decides that. A
// source that isn't sortable keeps the order in which its records arrive, whatever the sort
// setting says.
constexpr std::array<SourceInfo, 7> kSources { {
    { "searchHistory", "magnifyingglass", true },
    { "suggestions", "globe", true },
    { "quickstarter", "star", true },
    { "tabs", "square.on.square", true },
    { "history", "clock", false },
    { "bookmarks", "bookmark", true },
    { "firefox", "bookmark.fill", false },
} };

// Null for a key that the table doesn't list. prepareSuggestionSources() then leaves the icon name
// empty, and startSourceSearch() treats the source as not sortable.
const SourceInfo* sourceInfo(std::string_view key)
{
    auto found = std::ranges::find(kSources, key, &SourceInfo::key);
    return found == kSources.end() ? nullptr : &*found;
}

// The grouped background of the system's light appearance.
platform::Color groupedBackground(double alpha = 1) { return platform::Color(242 / 255.0, 242 / 255.0, 247 / 255.0, alpha); }

// A missing key and a value that isn't a string both read as empty text, so callers test for
// emptiness instead of handling two kinds of failure.
std::string text(const platform::Dictionary& record, std::string_view key)
{
    auto found = record.find(std::string(key));
    if (found == record.end() || !found->second.isString())
        return {};
    return std::string(found->second.stringValue());
}

// The per-source settings, stored under the key followed by the source's name.
std::optional<int> maxEntries(const Settings& settings, std::string_view source)
{
    auto value = settings.valueForKey(Settings::storageKey("completionMaxEntries", source));
    // Missing, non-integer, zero and negative values all switch the source off: it gets no place
    // in the template and no search is started for it.
    if (!value.isInteger() || value.integerValue() <= 0)
        return std::nullopt;
    // Limited before the cast, because a stored 64-bit number such as 5000000000 doesn't fit a
    // 32-bit int and would come out as a different count.
    return static_cast<int>(std::min<std::int64_t>(value.integerValue(), std::numeric_limits<int>::max()));
}

bool matchFlag(const Settings& settings, std::string_view flag, std::string_view source)
{
    return dictionaryBool(Settings::storageKey(flag, source), settings.prefs(), false);
}

// Does x come before y: by address while x has one (sort order 0), else by lower-cased title;
// composed texts in code-point order.
bool comesBefore(const platform::Dictionary& x, const platform::Dictionary& y, int sortOrder)
{
    auto xURL = text(x, "url");
    // Composing both sides makes an accented letter stored as one code point equal to the same
    // letter stored as base and accent; a plain comparison would keep them apart.
    if (sortOrder == 0 && !xURL.empty())
        return platform::normalizedNFC(xURL) < platform::normalizedNFC(text(y, "url"));
    // Lower-casing puts "apple" before "Zoo"; by raw code points "Z" (90) would come before "a"
    // (97).
    return platform::normalizedNFC(platform::lowercased(text(x, "title")))
        < platform::normalizedNFC(platform::lowercased(text(y, "title")));
}

// A row's address as a URL; search terms and web suggestions have none.
std::optional<platform::URL> rowAddress(const std::string& address)
{
    return address.empty() ? std::nullopt : platform::URL::create(address);
}

std::shared_ptr<platform::Image> symbolOrResource(std::string_view name)
{
    return firstAvailableImage({ std::string(name) });
}

// The control of the pane's bars that shows the command, top bar first.
platform::View* toolbarButton(AddressEntryPane& pane, ToolbarItemType type)
{
    for (auto* toolbar : { pane.topToolbar(), pane.bottomToolbar() }) {
        if (!toolbar)
            continue;
        for (const auto& element : toolbar->buttons()) {
            if (element && element->type() == type)
                return element.get();
        }
    }
    return nullptr;
}

} // namespace

SuggestionsTextField::SuggestionsTextField() = default;

// By now the weak pointers held by deliveries, the fade timer and the observers no longer lock, so
// none of them can enter the field while it is torn down.
SuggestionsTextField::~SuggestionsTextField()
{
    cancelSuggestions();
    clearEntryHandlers();
    m_openURLHandler = nullptr;
    m_searchEngineChangedHandler = nullptr;
    m_layoutConstraints.removeAll();
}

// Relies on the field being owned by a shared pointer, as present() makes it. Callbacks capture
// this weak pointer instead of the object, so they neither keep the field alive nor touch it after
// its release.
std::weak_ptr<SuggestionsTextField> SuggestionsTextField::weakThis()
{
    return std::static_pointer_cast<SuggestionsTextField>(sharedView());
}

// Returns the field already visible, with the focus in its entry, its first searches started and
// its keyboard observers in place. Handlers, anchor and search-only mode are stored before
// buildViews(), since the layout made there already reads some of that state.
std::shared_ptr<SuggestionsTextField> SuggestionsTextField::present(platform::View& anchor,
    platform::ViewController& browserController, bool searchOnly, std::optional<std::string> text,
    std::string placeholder, SearchEngineChangedHandler searchEngineChangedHandler, OpenURLHandler openURLHandler)
{
    auto field = std::make_shared<SuggestionsTextField>();
    field->setFrame({ { 0, 0 }, { 100, 40 } });
    field->setHidden(true);
    // The field joins the view before buildViews(), because controller and user are looked up from
    // the field and the layout and engine icon depend on them.
    browserController.view().addSubview(field);

    field->m_searchEngineChangedHandler = std::move(searchEngineChangedHandler);
    field->m_openURLHandler = std::move(openURLHandler);
    field->m_anchor = anchor.sharedView();
    field->m_searchOnly = searchOnly;
    field->buildViews();
    field->m_textField->setPlaceholder(std::move(placeholder));
    auto* user = field->fieldUser();
    // With "autoClearURL" on, the given text is ignored and the entry starts empty. Without a user
    // the setting counts as off and the text is kept.
    if (!(user && user->settings().boolForKey("autoClearURL")))
        field->m_textField->setText(text.value_or(std::string()));
    field->show();
    field->setBackgroundColor(groupedBackground());
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    field->setClipsToBounds(true);
    field->installEntryHandlers();
    // Settled only after buildViews() has laid the views out once. Suggestion rows read it for the
    // direction of their fill arrow, and the constraints follow it at the next layoutViews(),
    // which a new size in setFrame() or setBounds() brings about.
    field->m_textFieldAtTop = field->placementIsAtTop();
    field->prepareSuggestionSources();

    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<SuggestionsTextField> weak = field;
    // Pairs the weak pointer with a pointer to the member function, so a notification that arrives
    // after the field's release is dropped. The registrations are kept in m_observers.
    auto observe = [&](std::string_view name, void (SuggestionsTextField::*handler)(const platform::Notification&)) {
        field->m_observers.push_back(center.addObserver(std::string(name), [weak, handler](const auto& notification) {
            if (auto field = weak.lock())
                ((*field).*handler)(notification);
        }));
    };
    observe(platform::kKeyboardWillShowNotification, &SuggestionsTextField::keyboardDidShow);
    observe(platform::kKeyboardWillHideNotification, &SuggestionsTextField::keyboardDidHide);
    observe(platform::kKeyboardWillChangeFrameNotification, &SuggestionsTextField::keyboardDidChangeFrame);
    return field;
}

// MARK: The field's user and pane

User* SuggestionsTextField::fieldUser() { return user(*this); }

platform::ViewController* SuggestionsTextField::browserController()
{
    return dynamic_cast<platform::ViewController*>(browserViewController(static_cast<platform::Responder&>(*this)));
}

AddressEntryPane* SuggestionsTextField::entryPane() { return dynamic_cast<AddressEntryPane*>(browserController()); }

bool SuggestionsTextField::isCompactLayout()
{
    if (auto* controller = browserController())
        return !isRegularWidthDevice(*controller);
    // Without a controller the field's own width decides, and a width of exactly
    // kCompactWidthLimit still counts as compact.
    return frame().size.width <= kCompactWidthLimit;
}

bool SuggestionsTextField::isPhone()
{
    auto* controller = browserController();
    return controller && controller->traitCollection().userInterfaceIdiom == platform::UserInterfaceIdiom::Phone;
}

// Compares the upper edge of a reference view with half the height of the controller's view: at a
// height of 800, a bar at y 50 means top and one at y 760 means bottom. The reference is the
// address button, else the search button, else the anchor given to present(). Without a controller
// or any reference the answer is top.
bool SuggestionsTextField::placementIsAtTop()
{
    auto* controller = browserController();
    if (!controller)
        return true;
    platform::View* reference = nullptr;
    if (auto* pane = entryPane()) {
        reference = toolbarButton(*pane, ToolbarItemType::addressField);
        if (!reference)
            reference = toolbarButton(*pane, ToolbarItemType::searchField);
    }
    auto anchor = m_anchor.lock();
    if (!reference)
        reference = anchor.get();
    if (!reference)
        return true;
    auto& view = controller->view();
    // The bounds are in the reference's own coordinates and say nothing about its place on the
    // page, so they are converted to the controller's view first.
    auto rect = reference->convertRect(reference->bounds(), &view);
    return rect.origin.y < view.frame().size.height / 2;
}

// MARK: Building and layout

void SuggestionsTextField::buildViews()
{
    // Constraints alone place the children. With the autoresizing mask still translated, each
    // child would bring constraints of its own that conflict with those of layoutViews().
    auto addSubview = [this](std::shared_ptr<platform::View> view) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        View::addSubview(std::move(view));
    };

    m_textField = std::make_shared<TextField>();
    auto& entry = *m_textField;
    entry.setBackgroundColor(platform::Color::systemBackground());
    entry.setBorderColor(platform::Color::systemGray2());
    entry.setBorderWidth(1);
    entry.setCornerRadius(8);
    entry.setClipsToBounds(true);
    entry.setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    auto& traits = entry.traits();
    traits.autocapitalizationType = platform::TextAutocapitalizationType::None;
    traits.autocorrectionType = platform::TextAutocorrectionType::No;
    traits.keyboardType = platform::KeyboardType::WebSearch;
    traits.returnKeyType = platform::ReturnKeyType::Go;
    entry.setFont(platform::Font::preferredFont(platform::Font::TextStyle::Body));
    // Vertically the entry resists squeezing more than the tables, which get a priority below the
    // low default. Horizontally it gives way, so that a long address can't push the close button
    // out of place.
    entry.setContentCompressionResistancePriority(platform::kLayoutPriorityDefaultHigh + 1, platform::LayoutAxis::Vertical);
    entry.setContentCompressionResistancePriority(platform::kLayoutPriorityDefaultLow, platform::LayoutAxis::Horizontal);
    entry.setDelegate(weakThis());
    addSubview(m_textField);
    std::weak_ptr<SuggestionsTextField> weak = weakThis();
    // Weak, because the field owns the entry and the entry owns this action; a strong pointer
    // would close a cycle. Each edit restarts the searches with the whole current text.
    entry.addAction(platform::kControlEventEditingChanged, [weak](platform::Control&) {
        if (auto field = weak.lock())
            field->collectSuggestions(field->m_textField->text());
    });

    m_separatorLine = std::make_shared<platform::View>();
    m_separatorLine->setBackgroundColor(platform::Color::separator());
    addSubview(m_separatorLine);
    // The entry lies above the line.
    bringSubviewToFront(entry);

    // The engine icon before the entry; the text field of the platform has no left view of
    // its own, so the box sits beside it.
    m_engineIconContainer = std::make_shared<platform::View>();
    m_engineIconView = std::make_shared<platform::ImageView>();
    m_engineIconView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_engineIconView->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_engineIconContainer->addSubview(m_engineIconView);
    m_engineIconContainer->setUserInteractionEnabled(true);
    m_engineIconContainer->addGestureRecognizer(std::make_shared<platform::GestureRecognizer>(
        platform::GestureRecognizer::Kind::Tap, [weak](platform::GestureRecognizer& recognizer) {
            if (auto field = weak.lock())
                field->searchEngineMenuAction(recognizer);
        }));
    addSubview(m_engineIconContainer);
    // With a 17 point font the box is 34 high and 34 / 0.85 = 40 wide. The insets below then leave
    // the icon 40 - 16 = 24 by 34 - 4 = 30.
    auto iconSide = 2 * entry.font().pointSize;
    auto pin = [](platform::LayoutItem& item, LayoutAttribute attribute, platform::LayoutItem* other,
                   LayoutAttribute otherAttribute, double multiplier = 1, double constant = 0) {
        LayoutConstraint::make(item, attribute, LayoutRelation::Equal, other, otherAttribute, multiplier, constant)
            ->setActive(true);
    };
    auto& container = *m_engineIconContainer;
    pin(container, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, 1, iconSide);
    // Stated from the width's side: the height is fixed, the width follows it.
    pin(container, LayoutAttribute::Width, &container, LayoutAttribute::Height, 1 / 0.85);
    auto& icon = *m_engineIconView;
    pin(icon, LayoutAttribute::Top, &container, LayoutAttribute::Top, 1, 2);
    pin(icon, LayoutAttribute::Bottom, &container, LayoutAttribute::Bottom, 1, -2);
    pin(icon, LayoutAttribute::Left, &container, LayoutAttribute::Left, 1, 8);
    pin(icon, LayoutAttribute::Right, &container, LayoutAttribute::Right, 1, -8);

    m_dismissButton = std::make_shared<platform::Button>();
    auto& button = *m_dismissButton;
    auto configuration = button.configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Medium;
    configuration.image = symbolOrResource("xmark.circle.fill");
    button.setConfiguration(configuration);
    button.setTintColor(platform::Color::secondaryLabel());
    button.setPointerInteractionEnabled(true);
    button.addAction(platform::kControlEventTouchUpInside, [weak](platform::Control&) {
        if (auto field = weak.lock())
            field->dismiss();
    });
    addSubview(m_dismissButton);

    // Both tables have the field as data source and delegate, so the shared methods tell them
    // apart by comparing the table's address with the stored pointers.
    auto makeTable = [&] {
        auto table = std::make_shared<platform::TableView>(platform::TableViewStyle::InsetGrouped);
        table->setDataSource(this);
        table->setDelegate(this);
        table->setContentCompressionResistancePriority(platform::kLayoutPriorityDefaultLow - 1, platform::LayoutAxis::Vertical);
        table->setEstimatedRowHeight(44);
        table->setRowHeight(platform::kTableViewAutomaticDimension);
        table->setEstimatedSectionHeaderHeight(kHeaderHeight);
        table->setEstimatedSectionFooterHeight(kFooterHeight);
        addSubview(table);
        return table;
    };
    m_suggestionsTableView = makeTable();
    m_searchEnginesTableView = makeTable();

    // Added after the tables so that it lies over them: with the entry at the bottom, their rows
    // run up behind this half-transparent band. layoutViews() hides it when the entry is at the
    // top.
    m_statusbarView = std::make_shared<platform::View>();
    m_statusbarView->setBackgroundColor(groupedBackground(0.7));
    m_statusbarView->setHidden(true);
    addSubview(m_statusbarView);

    layoutViews(isCompactLayout());

    std::shared_ptr<platform::Image> engineIcon;
    if (auto* user = fieldUser()) {
        auto& engines = user->searchEngines();
        // Without a default engine the first one supplies the icon. Without a record or a user the
        // image stays null, and setEngineIcon() puts the question mark there.
        int index = engines.defaultEngineIndex().value_or(0);
        if (auto record = engines.item(index))
            engineIcon = engines.itemIcon(*record);
    }
    setEngineIcon(std::move(engineIcon));
}

// Replaces all constraints in m_layoutConstraints to suit the width and the side the entry is on,
// then activates them together. Those made in buildViews() fix the icon box and aren't part of
// that set, so they survive. Without a controller the existing set is left alone, as there is no
// view to pin the field to.
void SuggestionsTextField::layoutViews(bool compact)
{
    auto* controller = browserController();
    if (!controller) {
        updatePosition(std::nullopt, 0);
        updateAccessoryKeys();
        return;
    }
    m_layoutConstraints.removeAll();
    auto& view = controller->view();
    auto add = [this](platform::LayoutItem& item, LayoutAttribute attribute, platform::LayoutItem* other,
                   LayoutAttribute otherAttribute, double constant = 0, double multiplier = 1) {
        return m_layoutConstraints.add(
            LayoutConstraint::make(item, attribute, LayoutRelation::Equal, other, otherAttribute, multiplier, constant));
    };
    auto& entry = *m_textField;
    auto& button = *m_dismissButton;
    auto& line = *m_separatorLine;
    auto& icon = *m_engineIconContainer;
    auto& suggestions = *m_suggestionsTableView;
    auto& engines = *m_searchEnginesTableView;

    for (auto attribute : { LayoutAttribute::Left, LayoutAttribute::Right, LayoutAttribute::Top, LayoutAttribute::Bottom })
        add(*this, attribute, &view, attribute);
    add(icon, LayoutAttribute::Left, this, LayoutAttribute::LeftMargin, kEntrySpacing);
    add(icon, LayoutAttribute::CenterY, &entry, LayoutAttribute::CenterY);
    // The entry takes the room between the icon and the close button, which keeps its own
    // size at the right margin; the equations name the view each one places first.
    add(entry, LayoutAttribute::Left, &icon, LayoutAttribute::Right);
    add(entry, LayoutAttribute::Right, &button, LayoutAttribute::Left, -kEntrySpacing);
    add(button, LayoutAttribute::Right, this, LayoutAttribute::RightMargin, -kEntrySpacing);
    // Required in both directions, so the button is neither squeezed nor stretched and the entry
    // absorbs every change in width.
    button.setContentCompressionResistancePriority(platform::kLayoutPriorityRequired, platform::LayoutAxis::Horizontal);
    button.setContentHuggingPriority(platform::kLayoutPriorityRequired, platform::LayoutAxis::Horizontal);
    add(button, LayoutAttribute::CenterY, &entry, LayoutAttribute::CenterY);
    // Twice the body font's size, 34 for 17 points. The icon box is measured the same way, which
    // makes the two equally high.
    add(entry, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute,
        2 * platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize);
    add(line, LayoutAttribute::Left, this, LayoutAttribute::Left);
    add(line, LayoutAttribute::Right, this, LayoutAttribute::Right);
    add(line, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, 1);

    if (compact) {
        // In the compact layout both tables cover the same area and the engine table is hidden
        // further down; an engine is then chosen from the menu behind the icon.
        for (auto* table : { &suggestions, &engines }) {
            add(*table, LayoutAttribute::Left, this, LayoutAttribute::LeftMargin);
            add(*table, LayoutAttribute::Right, this, LayoutAttribute::RightMargin);
        }
    } else {
        // In the wide layout the engine table has a fixed width at the right, and the suggestions
        // take what remains to its left.
        add(suggestions, LayoutAttribute::Left, this, LayoutAttribute::LeftMargin);
        add(engines, LayoutAttribute::Right, this, LayoutAttribute::RightMargin);
        add(suggestions, LayoutAttribute::Right, &engines, LayoutAttribute::Left);
        add(engines, LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, kEngineTableWidth);
    }

    m_statusbarView->setHidden(m_textFieldAtTop);
    if (m_textFieldAtTop) {
        add(entry, LayoutAttribute::Top, this, LayoutAttribute::TopMargin);
        add(line, LayoutAttribute::Top, &entry, LayoutAttribute::Bottom, kSeparatorGap);
        for (auto* table : { &suggestions, &engines }) {
            add(*table, LayoutAttribute::Top, &line, LayoutAttribute::Bottom);
            // The field has to come first here. updatePosition() recognizes the constraints it
            // moves by the field's bottom margin as first item and attribute; one written the
            // other way round would stay put when the keyboard appears.
            add(*this, LayoutAttribute::BottomMargin, table, LayoutAttribute::Bottom);
        }
    } else {
        auto& band = *m_statusbarView;
        add(band, LayoutAttribute::Left, this, LayoutAttribute::Left);
        add(band, LayoutAttribute::Right, this, LayoutAttribute::Right);
        add(band, LayoutAttribute::Top, this, LayoutAttribute::Top);
        add(band, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, safeAreaInsets().top);
        // The tables start at the field's upper edge, not at its margin, so rows scroll behind the
        // band, and they end at the line above the entry.
        for (auto* table : { &suggestions, &engines }) {
            add(*table, LayoutAttribute::Top, this, LayoutAttribute::Top);
            add(*table, LayoutAttribute::Bottom, &line, LayoutAttribute::Top);
        }
        add(entry, LayoutAttribute::Top, &line, LayoutAttribute::Bottom, kSeparatorGap);
        // Has the form that updatePosition() looks for, which replaces the spacing given here with
        // the keyboard's offset at the end of this method.
        add(*this, LayoutAttribute::BottomMargin, &entry, LayoutAttribute::Bottom, kEntrySpacing);
    }

    engines.setHidden(compact);
    m_layoutConstraints.activate();
    // Passing no offset keeps m_bottomOffset, so the new constraints take over the keyboard
    // position that the old ones had. This must follow the adds above, as it searches the finished
    // set.
    updatePosition(std::nullopt, 0);
    updateAccessoryKeys();
}

// Decides on the row of extra keys above the keyboard, and is called after every layout. A
// search-only field loses the row; otherwise an existing row is kept, so repeated layouts don't
// build it again.
void SuggestionsTextField::updateAccessoryKeys()
{
    auto& entry = *m_textField;
    if (m_searchOnly) {
        if (entry.inputAccessoryView())
            entry.setInputAccessoryView(nullptr);
        return;
    }
    if (entry.inputAccessoryView())
        return;
    auto* user = fieldUser();
    // Only a user whose setting is off goes without the row. Without a user it still appears,
    // holding just the special keys.
    if (user && !user->settings().boolForKey("additionalURLKeys"))
        return;
    auto keys = user ? user->settings().additionalURLKeysList() : std::vector<std::string> {};
    // Each insertion goes to the front, so the later one ends up first: a phone gets "#paste#",
    // "#qrcode#" and then the user's keys, other devices start with "#qrcode#".
    keys.insert(keys.begin(), std::string(kQRCodeKey));
    if (isPhone())
        keys.insert(keys.begin(), std::string(kPasteKey));
    entry.setInputAccessoryView(KeyboardAccessoryView::make(std::move(keys), m_textField));
}

// Stores the room the keyboard takes at the bottom and applies it to the constraints of the
// current layout. With the entry at the bottom, an offset of 300 and a bottom inset of 34 give a
// constant of 266, which lifts the entry that far above the margin. With the entry at the top, the
// lower edges of the two tables move instead.
void SuggestionsTextField::updatePosition(std::optional<double> offset, double)
{
    if (offset)
        m_bottomOffset = *offset;
    auto* controller = browserController();
    if (!controller)
        return;
    // An offset as large as the whole field counts as none. keyboardFrameChanged() gets there when
    // a keyboard frame starts at y 0, and taken literally it would leave no room for the content.
    double constant = m_bottomOffset == frame().size.height ? 0 : m_bottomOffset;
    auto insets = controller->view().safeAreaInsets();
    std::vector<platform::LayoutItem*> targets;
    if (m_textFieldAtTop) {
        constant -= insets.top + kEntrySpacing;
        if (isPhone())
            constant += 16;
        targets = { m_suggestionsTableView.get(), m_searchEnginesTableView.get() };
    } else {
        constant -= insets.bottom;
        targets = { m_textField.get() };
    }
    // The constraints that tie a target to the field's bottom margin.
    for (const auto& constraint : m_layoutConstraints.constraints()) {
        if (constraint->firstItem() == this && constraint->firstAttribute() == LayoutAttribute::BottomMargin
            && std::ranges::find(targets, constraint->secondItem()) != targets.end())
            constraint->setConstant(constant);
    }
    // The headless layer has no animation: the change shows at the next layout pass.
    setNeedsLayout();
}

void SuggestionsTextField::setEngineIcon(std::shared_ptr<platform::Image> image)
{
    if (!m_engineIconView)
        return;
    m_engineIconView->setImage(image ? std::move(image) : symbolOrResource("questionmark.circle"));
}

// setFrame() in present() already leads here before buildViews() has run, hence the check for the
// entry. Bringing the field to the front keeps it over views that the controller added later.
void SuggestionsTextField::refreshLayout()
{
    if (m_textField)
        layoutViews(isCompactLayout());
    if (auto* controller = browserController())
        controller->view().bringSubviewToFront(*this);
}

void SuggestionsTextField::setFrame(platform::Rect rect)
{
    View::setFrame(rect);
    // A layout pass sets the frame again after every relayout; only a new size lays out anew.
    if (m_laidOutSize == rect.size)
        return;
    // Recorded before the relayout. updatePosition() asks for another layout pass, and the
    // setFrame() in that pass must find the size unchanged, or the two would keep triggering each
    // other.
    m_laidOutSize = rect.size;
    refreshLayout();
}

void SuggestionsTextField::setBounds(platform::Rect rect)
{
    View::setBounds(rect);
    // Shares m_laidOutSize with setFrame(), so a change that arrives through both calls is laid
    // out once.
    if (m_laidOutSize == rect.size)
        return;
    m_laidOutSize = rect.size;
    refreshLayout();
}

// MARK: Showing and closing

void SuggestionsTextField::afterFade(std::function<void(SuggestionsTextField&)> completion)
{
    std::weak_ptr<SuggestionsTextField> weak = weakThis();
    // Kept in m_fadeTimer while it is pending. The callback holds the field weakly, so a field
    // released during the fade isn't used again.
    m_fadeTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kFadeDuration), [weak, completion = std::move(completion)] {
            if (auto field = weak.lock())
                completion(*field);
        });
}

void SuggestionsTextField::show()
{
    setAlpha(0);
    setHidden(false);
    // Selects the whole text, so that the first key typed replaces the address shown.
    m_textField->setSelectedRange({ 0, m_textField->text().size() });
    setAlpha(1);
    // The entry takes the keyboard as it begins to fade in: on a hardware keyboard a person types
    // the address right after the key that opened the entry, and the keys of the fade's first
    // fifth of a second would otherwise go to the page behind it.
    m_textField->becomeFirstResponder();
}

// Refuses while a popup is open, since the popup belongs to the field and may itself move the
// keyboard, whose frame changes can lead here. Code that closes the field from a popup's choice
// must therefore clear m_isPopupActive first.
void SuggestionsTextField::dismiss()
{
    if (m_isPopupActive)
        return;
    // Handlers and searches are stopped before the fade begins, because the field stays in its
    // parent until the timer fires and could otherwise still react to arrow keys or take in rows.
    clearEntryHandlers();
    cancelSuggestions();
    setAlpha(0);
    afterFade([](SuggestionsTextField& field) { field.removeFromSuperview(); });
}

void SuggestionsTextField::installEntryHandlers()
{
    // The pane's view owns the field and the field owns its entry: the entry's handlers hold
    // the field weakly, or the field would keep itself alive after it left the pane.
    auto weak = weakThis();
    // Takes a plain function pointer, so an action can't capture the field by accident; it gets
    // the locked field as its argument.
    auto call = [weak](void (*action)(SuggestionsTextField&)) {
        return [weak, action] {
            if (auto field = weak.lock())
                action(*field);
        };
    };
    m_textField->setUpHandler(call([](SuggestionsTextField& field) { field.selectPreviousRow(); }));
    m_textField->setDownHandler(call([](SuggestionsTextField& field) { field.selectNextRow(); }));
    m_textField->setOKHandler(call([](SuggestionsTextField& field) { field.openTypedText(field.m_textField->text()); }));
    m_textField->setCancelHandler(call([](SuggestionsTextField& field) { field.dismiss(); }));
}

// Runs both from dismiss() and from the destructor. A second call changes nothing, and a field
// whose entry was never built is left alone.
void SuggestionsTextField::clearEntryHandlers()
{
    if (!m_textField)
        return;
    m_textField->setUpHandler(nullptr);
    m_textField->setDownHandler(nullptr);
    m_textField->setOKHandler(nullptr);
    m_textField->setCancelHandler(nullptr);
}

// Answers false because the text is opened here and the platform has nothing left to do for the
// key. The entry gives up the focus first, so the keyboard is released whatever the text turns out
// to be.
bool SuggestionsTextField::textFieldShouldReturn(platform::TextField& entry)
{
    entry.endEditing(true);
    entry.resignFirstResponder();
    openTypedText(entry.text());
    return false;
}

// MARK: Keyboard

void SuggestionsTextField::keyboardDidShow(const platform::Notification& notification)
{
    keyboardFrameChanged(notification, false);
}

void SuggestionsTextField::keyboardDidHide(const platform::Notification& notification)
{
    keyboardFrameChanged(notification, false);
}

void SuggestionsTextField::keyboardDidChangeFrame(const platform::Notification& notification)
{
    keyboardFrameChanged(notification, true);
}

// Turns the keyboard's end frame into the height it covers at the bottom of the view. Show and
// hide only pass that height on, while a frame change may also close the field. A notification
// without an end frame is ignored.
void SuggestionsTextField::keyboardFrameChanged(const platform::Notification& notification, bool isFrameChange)
{
    auto* controller = browserController();
    if (!controller)
        return;
    auto info = platform::KeyboardNotificationInfo::from(notification.userInfo);
    if (!info.frameEnd)
        return;
    double duration = info.animationDuration.value_or(kKeyboardDefaultDuration);
    auto& view = controller->view();
    auto rect = *info.frameEnd;
    // The frame is converted from the window's coordinates, since the controller's view needn't
    // start at the window's origin.
    if (auto* window = view.window())
        rect = window->convertRect(rect, &view);
    // In a view 800 high, a keyboard that starts at y 500 gives an offset of 300, and one pushed
    // out to y 800 gives 0, which returns the content to its full height.
    if (!isFrameChange) {
        updatePosition(view.frame().size.height - rect.origin.y, duration);
        return;
    }
    // A frame without height at y 0 isn't a keyboard position. Computed like the others it would
    // give an offset equal to the full height of the view, so a fixed offset stands in for it.
    if (rect.origin.y == 0 && rect.size.height == 0) {
        updatePosition(kFrameChangeOffset, duration);
        return;
    }
    // Zero or less means the keyboard has moved to or past the lower edge of the view, and the
    // entry closes with it, unless an open popup makes dismiss() return at once.
    double offset = view.frame().size.height - rect.origin.y;
    if (offset <= 0)
        dismiss();
    else
        updatePosition(offset, duration);
}

// MARK: Arrow keys

namespace {

// A section outside the list counts as empty, so callers can ask about any index without checking
// it first.
int rowCount(const std::vector<SuggestionsTextField::SuggestionSource>& sections, int section)
{
    return section >= 0 && section < static_cast<int>(sections.size()) ? static_cast<int>(sections[section].rows.size())
                                                                        : 0;
}

} // namespace

void SuggestionsTextField::selectNextRow()
{
    // Without a selection the walk starts just before the first row, so the first press of the
    // down key lands on row 0.
    auto start = m_selectedIndexPath.value_or(IndexPath { 0, -1 });
    int sections = static_cast<int>(m_searchSuggestions.size());
    if (start.section < 0 || start.section >= sections)
        return;
    IndexPath next { start.section, start.row + 1 };
    // With sections of 2, 0 and 3 rows, going down from section 0, row 1 skips the empty section
    // and lands on section 2, row 0. After the last row the method returns and the selection stays
    // where it is.
    if (next.row >= rowCount(m_searchSuggestions, next.section)) {
        // The first section after it that has rows; sections that lost their last row by a
        // swipe are passed over.
        do {
            if (++next.section >= sections)
                return;
        } while (rowCount(m_searchSuggestions, next.section) == 0);
        next.row = 0;
    }
    selectRow(next);
}

void SuggestionsTextField::selectPreviousRow()
{
    int sections = static_cast<int>(m_searchSuggestions.size());
    // Without a selection the walk starts one past the last row, so the first press of the up key
    // lands on the last row. With no sections it starts at section -1 and the loop returns.
    auto start = m_selectedIndexPath.value_or(
        IndexPath { sections - 1, sections ? rowCount(m_searchSuggestions, sections - 1) : 0 });
    IndexPath previous { start.section, start.row - 1 };
    // An empty section yields row -1, which keeps the loop going. With 2, 0 and 3 rows, going up
    // from section 2, row 0 passes section 1 and ends at section 0, row 1.
    while (previous.row < 0) {
        if (--previous.section < 0)
            return;
        previous.row = rowCount(m_searchSuggestions, previous.section) - 1;
    }
    selectRow(previous);
}

// Moves the highlight and copies the row's address, or its title when it has none, into the entry,
// so that pressing Return opens what is shown there. Cells that the table doesn't currently have
// are skipped; willDisplayCell() colours them when they appear.
void SuggestionsTextField::selectRow(IndexPath indexPath)
{
    if (indexPath == m_selectedIndexPath)
        return;
    if (m_selectedIndexPath) {
        if (auto* cell = m_suggestionsTableView->cellForRow(*m_selectedIndexPath))
            cell->setBackgroundColor(platform::Color::systemBackground());
    }
    m_selectedIndexPath = indexPath;
    auto* record = suggestionRecord(indexPath);
    if (!record)
        return;
    auto url = text(*record, "url");
    m_textField->setText(url.empty() ? text(*record, "title") : url);
    if (auto* cell = m_suggestionsTableView->cellForRow(indexPath))
        cell->setBackgroundColor(platform::Color::systemGray5());
    m_suggestionsTableView->scrollToRow(indexPath, platform::TableViewScrollPosition::None, true);
}

// Only removes the highlight and the stored position; the text that selectRow() put into the entry
// stays.
void SuggestionsTextField::clearRowSelection()
{
    if (!m_selectedIndexPath)
        return;
    if (auto* cell = m_suggestionsTableView->cellForRow(*m_selectedIndexPath))
        cell->setBackgroundColor(platform::Color::systemBackground());
    m_selectedIndexPath.reset();
}

// MARK: Typed text

void SuggestionsTextField::openTypedText(std::string_view typed)
{
    // The trimmed text is tried as a log command, as nothing, as an address and finally as search
    // terms; the first reading that fits decides. Every path ends in dismiss(), even when nothing
    // could be opened.
    auto trimmed = trimmedTypedText(typed);
    auto& log = LogFile::shared();
    if (auto command = typedLogCommand(trimmed)) {
        switch (*command) {
        case LogCommand::start:
            // Empty content differs from no content: it is what lets a later stop command find
            // something to share.
            log.setContent(std::string());
            break;
        case LogCommand::stop:
            // The text is offered for sharing before the content is dropped below. Without a
            // controller or services it is dropped all the same.
            if (log.content()) {
                auto* controller = browserController();
                auto* services = AddressEntryServices::current();
                if (controller && services)
                    services->presentActivitySheet({ *log.content() }, controller->view());
            }
            log.setContent(std::nullopt);
            break;
        }
        dismiss();
        return;
    }
    if (trimmed.empty()) {
        dismiss();
        return;
    }

    std::optional<platform::URL> address;
    // A search-only field skips this test, so even a complete web address is used as search terms
    // there.
    if (!m_searchOnly)
        address = typedAddress(trimmed);
    if (address) {
        if (auto url = WebURL::create(address->absoluteString()); url && m_openURLHandler)
            m_openURLHandler(*url);
        dismiss();
        return;
    }

    if (auto* user = fieldUser()) {
        if (auto search = user->searchEngines().searchURL(trimmed, true)) {
            // Only a result that carries a search term can be sent to a new tab or added to the
            // search history. A result without one goes to the open handler unchanged.
            if (search->searchTerm()) {
                if (user->settings().boolForKey("openSearchesInNewTab"))
                    search->setDestination(URLDestionation::newTab);
                // Private browsing leaves no trace in the search history.
                auto* pane = entryPane();
                // Either the user's private mode or a private active tab is enough to keep the
                // term out of the history.
                bool isPrivate = user->settings().privateMode() || (pane && pane->isActiveTabPrivate());
                if (auto* services = AddressEntryServices::current(); services && !isPrivate)
                    services->addSearchTerm(*user, *search->searchTerm());
            }
            if (m_openURLHandler)
                m_openURLHandler(*search);
        }
    }
    dismiss();
}

// MARK: Suggestion sources

void SuggestionsTextField::prepareSuggestionSources()
{
    // Builds one empty entry per enabled source, in the order of the user's setting. This list
    // fixes the order of the sections for the life of the field, while the visible list leaves out
    // sources without rows.
    m_searchSuggestionsTemplate.clear();
    if (auto* user = fieldUser()) {
        auto& settings = user->settings();
        for (const auto& key : settings.completionOrder()) {
            if (!maxEntries(settings, key))
                continue;
            // A search-only field offers nothing that would lead to a page directly, so only web
            // suggestions and earlier searches remain.
            if (m_searchOnly && key != "suggestions" && key != "searchHistory")
                continue;
            auto* info = sourceInfo(key);
            m_searchSuggestionsTemplate.push_back({ key, info ? std::string(info->icon) : std::string(), {} });
        }
    }
    // The first search runs with empty text even when the entry already shows an address, since
    // that address is selected and about to be replaced.
    collectSuggestions({});
}

// Called before every new search and when the field closes, so that requests for an older text are
// called off. Without a user there are no sources to reach, and without services only the search
// engines are told.
void SuggestionsTextField::cancelSuggestions()
{
    auto* user = fieldUser();
    if (!user)
        return;
    auto* services = AddressEntryServices::current();
    if (services) {
        // Each collection may be null, so each is tested before the call.
        for (auto* collection : { services->quickstarter(*user), services->bookmarks(*user), services->history(*user) }) {
            if (collection)
                collection->cancelSuggestions();
        }
    }
    user->searchEngines().cancelSuggestions();
    if (services) {
        if (auto* searchHistory = services->searchHistory(*user))
            searchHistory->cancelSuggestions();
    }
}

// Starts one search per source and returns without waiting for them together. The text is
// lower-cased once here, so all sources get the same form.
void SuggestionsTextField::collectSuggestions(std::string_view typed)
{
    cancelSuggestions();
    auto lowered = platform::lowercased(typed);
    auto* user = fieldUser();
    if (!user)
        return;
    int sortOrder = user->settings().completionSortOrder();
    // The template may change under a delivery; each source is started by its key.
    std::vector<std::string> keys;
    for (const auto& source : m_searchSuggestionsTemplate)
        keys.push_back(source.key);
    for (const auto& key : keys)
        startSourceSearch(key, lowered, *user, sortOrder);
}

// Finds the object behind the key and asks it for at most the configured number of records. A
// collection, the pane's open tabs and the web suggestions each take a different call, but all
// answer through the same deliver function. If the object is missing, nothing starts and the
// source keeps the rows it had.
void SuggestionsTextField::startSourceSearch(const std::string& key, const std::string& typed, User& user, int sortOrder)
{
    auto& settings = user.settings();
    auto maximum = maxEntries(settings, key);
    if (!maximum)
        return;
    bool matchAddress = matchFlag(settings, "completionMatchAddress", key);
    bool matchTitle = matchFlag(settings, "completionMatchTitle", key);
    auto* info = sourceInfo(key);
    bool sortable = info && info->sortable;
    std::weak_ptr<SuggestionsTextField> weak = weakThis();
    // Carries its own copies of the key and sort settings, because a source may answer long after
    // this method has returned, when the field may be gone too.
    auto deliver = [weak, key, sortable, sortOrder](ItemsCollection::Suggestions records) {
        if (auto field = weak.lock())
            field->takeInSuggestions(key, std::move(records), sortable, sortOrder);
    };

    auto* services = AddressEntryServices::current();
    ItemsCollection* collection = nullptr;
    if (key == "quickstarter" && services)
        collection = services->quickstarter(user);
    else if (key == "bookmarks" && services)
        collection = services->bookmarks(user);
    else if (key == "history" && services)
        collection = services->history(user);
    else if (key == "searchHistory" && services) {
        collection = services->searchHistory(user);
        // Earlier searches are matched by their title alone, whatever the two settings say.
        matchAddress = false;
        matchTitle = true;
    }
    if (collection) {
        collection->startSuggestions(typed, *maximum, matchAddress, matchTitle, std::move(deliver));
        return;
    }
    if (key == "tabs") {
        // The tabs are matched on the spot, so takeInSuggestions() runs before this method
        // returns. Code that loops over the sources has to expect such a direct answer.
        if (auto* pane = entryPane())
            deliver(pane->matchingOpenTabs(typed, *maximum, matchAddress, matchTitle));
        return;
    }
    if (key == "suggestions")
        user.searchEngines().fetchSuggestions(typed, *maximum, std::move(deliver));
}

// Replaces the rows of one source and rebuilds the visible list from the template. If history has
// 3 rows, suggestions none and tabs 2, the table gets two sections and tabs is section 1. Answers
// for a key that is no longer in the template are dropped.
void SuggestionsTextField::takeInSuggestions(
    const std::string& key, ItemsCollection::Suggestions records, bool sortable, int sortOrder)
{
    auto source = std::ranges::find(m_searchSuggestionsTemplate, key, &SuggestionSource::key);
    if (source == m_searchSuggestionsTemplate.end())
        return;
    // Sort order 2 keeps the order of delivery, 0 sorts by address and any other value by title.
    // The sort is stable, so records that compare equal stay in the order the source gave them.
    if (sortable && sortOrder != 2) {
        std::ranges::stable_sort(records, [sortOrder](const auto& x, const auto& y) { return comesBefore(x, y, sortOrder); });
    }
    source->rows = std::move(records);
    m_searchSuggestions.clear();
    // The stored position counts sections and rows of the old list and could point at a different
    // row in the new one.
    clearRowSelection();
    for (const auto& entry : m_searchSuggestionsTemplate) {
        if (!entry.rows.empty())
            m_searchSuggestions.push_back(entry);
    }
    m_suggestionsTableView->reloadData();
}

// Checks both indexes and answers null outside the list. The pointer leads into
// m_searchSuggestions and is good only until the next delivery or deletion changes that list, so
// it must not be kept.
const platform::Dictionary* SuggestionsTextField::suggestionRecord(IndexPath indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(m_searchSuggestions.size()))
        return nullptr;
    const auto& rows = m_searchSuggestions[indexPath.section].rows;
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rows.size()))
        return nullptr;
    return &rows[indexPath.row];
}

// MARK: Tables

int SuggestionsTextField::numberOfSections(platform::TableView& table)
{
    // The engine table has a single section; the suggestions have one for each source with rows,
    // plus those emptied by deletions since the last delivery.
    if (&table == m_searchEnginesTableView.get())
        return 1;
    return static_cast<int>(m_searchSuggestions.size());
}

int SuggestionsTextField::numberOfRows(platform::TableView& table, int section)
{
    if (&table == m_searchEnginesTableView.get()) {
        auto* user = fieldUser();
        return user ? user->searchEngines().count() : 0;
    }
    return rowCount(m_searchSuggestions, section);
}

std::shared_ptr<platform::TableViewCell> SuggestionsTextField::cellForRow(platform::TableView& table, IndexPath indexPath)
{
    auto cell = &table == m_searchEnginesTableView.get() ? engineCell(indexPath.row) : suggestionCell(indexPath);
    // The table always gets a cell: a blank one stands in when the description makes none.
    return cell ? cell : std::make_shared<platform::TableViewCell>();
}

// Shows "-" when there is no record for the position. The icon belongs to the section, so all rows
// of one source share it.
std::shared_ptr<platform::TableViewCell> SuggestionsTextField::suggestionCell(IndexPath indexPath)
{
    auto* record = suggestionRecord(indexPath);
    std::string title = "-";
    std::optional<std::string> address;
    std::shared_ptr<platform::Image> image;
    if (record) {
        title = text(*record, "title");
        address = text(*record, "url");
        const auto& icon = m_searchSuggestions[indexPath.section].icon;
        if (!icon.empty())
            image = symbolOrResource(icon);
    }
    std::weak_ptr<SuggestionsTextField> weak = weakThis();
    auto cell = SuggestionsCell::make(title, address, std::move(image), std::nullopt, m_textFieldAtTop,
        [weak, indexPath](const std::string& fill) {
            auto field = weak.lock();
            if (!field)
                return;
            field->m_textField->setText(fill);
            // The highlight follows the filled row only if one was already selected; otherwise
            // filling leaves the list without a selection.
            if (field->m_selectedIndexPath)
                field->selectRow(indexPath);
        });
    if (cell && record) {
        cell->addGestureRecognizer(std::make_shared<platform::GestureRecognizer>(
            platform::GestureRecognizer::Kind::LongPress, [weak](platform::GestureRecognizer& recognizer) {
                // The gesture is passed on without the position. longPressGesture() asks the table
                // where the cell is at that moment, which stays right after rows above it have
                // been deleted.
                if (auto field = weak.lock())
                    field->longPressGesture(recognizer);
            }));
    }
    return cell;
}

void SuggestionsTextField::willDisplayCell(platform::TableView& table, platform::TableViewCell& cell, IndexPath indexPath)
{
    // Decided anew each time a cell is about to appear, because a selected row may have been
    // scrolled out of view when selectRow() tried to colour it.
    bool selected = &table == m_suggestionsTableView.get() && m_selectedIndexPath == indexPath;
    cell.setBackgroundColor(selected ? platform::Color::systemGray5() : platform::Color::systemBackground());
}

double SuggestionsTextField::heightForHeader(platform::TableView&, int section)
{
    return section == 0 ? kFirstHeaderHeight : kHeaderHeight;
}

void SuggestionsTextField::didSelectRow(platform::TableView& table, IndexPath indexPath)
{
    if (&table == m_searchEnginesTableView.get()) {
        selectEngineRow(indexPath.row);
        return;
    }
    // The engine chooser above leaves the field open, while a suggestion usually closes it.
    openSuggestion(indexPath);
    // Opening may have closed the field and released everything but this call's own hold.
    if (m_suggestionsTableView)
        m_suggestionsTableView->deselectRow(indexPath, true);
}

// Handles three kinds of record: one with a "tab" entry switches to that tab, one with a usable
// address opens it, and any other is treated as typed search terms.
void SuggestionsTextField::openSuggestion(IndexPath indexPath)
{
    auto* record = suggestionRecord(indexPath);
    if (!record)
        return;
    auto tab = text(*record, "tab");
    if (record->contains("tab")) {
        // The identifier travels in the address: "12" becomes "tab:12", and the destination asks
        // for the existing tab to be activated instead of a page to be loaded.
        if (auto url = WebURL::create("tab:" + tab, { .destination = URLDestionation::activateTab }); url && m_openURLHandler)
            m_openURLHandler(*url);
        dismiss();
        return;
    }
    auto parsed = rowAddress(text(*record, "url"));
    if (!parsed) {
        // Search terms and web suggestions: as if the title had been typed.
        openTypedText(text(*record, "title"));
        return;
    }
    if (auto url = WebURL::create(parsed->absoluteString()); url && m_openURLHandler)
        m_openURLHandler(*url);
    dismiss();
}

void SuggestionsTextField::longPressGesture(platform::GestureRecognizer& recognizer)
{
    // A long press goes through several states and reports each of them here; acting only on the
    // first opens one menu per press.
    if (recognizer.state() != platform::GestureRecognizer::State::Began)
        return;
    auto* presenter = firstViewController(*this);
    auto* cell = dynamic_cast<platform::TableViewCell*>(recognizer.view());
    if (!presenter || !cell)
        return;
    auto indexPath = m_suggestionsTableView->indexPathForCell(*cell);
    auto* record = indexPath ? suggestionRecord(*indexPath) : nullptr;
    if (!record)
        return;
    auto url = rowAddress(text(*record, "url"));
    // Rows for search terms and web suggestions have no address for the menu to act on.
    if (!url)
        return;
    // Set before the menu appears, so that a keyboard change caused by it can't close the field
    // underneath.
    m_isPopupActive = true;
    std::weak_ptr<SuggestionsTextField> weak = weakThis();
    auto menu = BookmarkContextualMenu::present(text(*record, "title"), *url, std::nullopt, std::nullopt,
        cell->sharedView(), *presenter, {}, true,
        { .hasDownloadOption = false, .hasShareOption = false, .hasTwinOption = false, .hasQROption = false,
            .hasEditOption = false },
        [weak](const WebURL& chosen) {
            auto field = weak.lock();
            if (!field)
                return;
            // Has to be cleared before dismiss(), which returns without closing while the flag is
            // set.
            field->m_isPopupActive = false;
            if (field->m_openURLHandler)
                field->m_openURLHandler(chosen);
            field->dismiss();
        });
    menu->setDismissHandler([weak] {
        if (auto field = weak.lock()) {
            // The focus comes back while the flag is still set, so a keyboard frame change sent
            // during this call can't close the field.
            field->m_textField->becomeFirstResponder();
            field->m_isPopupActive = false;
        }
    });
}

platform::TableViewCellEditingStyle SuggestionsTextField::editingStyleForRow(platform::TableView& table, IndexPath indexPath)
{
    // Only visited pages and earlier searches can be deleted from here; the engine table and all
    // other sources offer no deletion.
    if (&table == m_suggestionsTableView.get() && indexPath.section < static_cast<int>(m_searchSuggestions.size())) {
        const auto& key = m_searchSuggestions[indexPath.section].key;
        if (key == "history" || key == "searchHistory")
            return platform::TableViewCellEditingStyle::Delete;
    }
    return platform::TableViewCellEditingStyle::None;
}

void SuggestionsTextField::commitEditingStyle(
    platform::TableView& table, platform::TableViewCellEditingStyle style, IndexPath indexPath)
{
    if (&table != m_suggestionsTableView.get() || style != platform::TableViewCellEditingStyle::Delete)
        return;
    // Asks the same rule again, so a commit for a row that isn't deletable leaves both the list
    // and the stored data alone.
    if (editingStyleForRow(table, indexPath) != platform::TableViewCellEditingStyle::Delete)
        return;
    deleteSuggestion(indexPath);
}

// Removes the entry from its store and then from the visible list. Records lacking an address or a
// title entry are left alone, even if that entry would be empty. The store is reached only with
// both a user and services, whereas the row goes in either case.
void SuggestionsTextField::deleteSuggestion(IndexPath indexPath)
{
    auto* record = suggestionRecord(indexPath);
    if (!record || !record->contains("url") || !record->contains("title"))
        return;
    const auto& key = m_searchSuggestions[indexPath.section].key;
    auto* user = fieldUser();
    auto* services = AddressEntryServices::current();
    if (user && services) {
        if (key == "history") {
            services->removeHistoryURL(*user, text(*record, "url"));
        } else if (auto* searchHistory = services->searchHistory(*user)) {
            // Earlier searches are found by their term, which the row carries as its title. A term
            // no longer in the store is simply passed over.
            if (auto index = searchHistory->indexOfItem(Value(text(*record, "title")), "term"))
                searchHistory->removeItem(*index);
        }
    }
    auto& rows = m_searchSuggestions[indexPath.section].rows;
    // The row leaves the list before the table is told, because the table's count from
    // numberOfRows() must already match the deletion. The section itself stays, even when empty,
    // so the numbers of the sections after it don't shift.
    rows.erase(rows.begin() + indexPath.row);
    m_suggestionsTableView->deleteRows({ indexPath }, platform::TableViewRowAnimation::Automatic);
}

// MARK: Engine chooser

std::shared_ptr<platform::Image> SuggestionsTextField::engineImage(int index)
{
    // Null without a user or for an index with no record; callers show the question mark or no
    // icon in that case.
    auto* user = fieldUser();
    if (!user)
        return nullptr;
    auto& engines = user->searchEngines();
    auto record = engines.item(index);
    return record ? engines.itemIcon(*record) : nullptr;
}

// Builds an engine's row from the same cell type as the suggestions. The shortcut appears in
// brackets after the title, and the default engine gets the check mark.
std::shared_ptr<platform::TableViewCell> SuggestionsTextField::engineCell(int row)
{
    auto* user = fieldUser();
    auto record = user ? user->searchEngines().item(row) : std::nullopt;
    std::string title = "-";
    std::optional<std::string> keyword;
    if (record) {
        title = text(*record, "title");
        if (auto shortcut = text(*record, "shortcut"); !shortcut.empty())
            keyword = shortcut;
    }
    // The empty handler hides the fill button, so the direction passed for its arrow has no
    // visible effect.
    auto cell = SuggestionsCell::make(title, std::nullopt, engineImage(row), keyword, true, {});
    if (cell && user && user->searchEngines().defaultEngineIndex() == row)
        cell->setAccessoryType(platform::TableViewCellAccessoryType::Checkmark);
    return cell;
}

void SuggestionsTextField::selectEngineRow(int row)
{
    auto* user = fieldUser();
    if (!user)
        return;
    auto& engines = user->searchEngines();
    // The old check mark is removed before the default changes, as the old index can't be asked
    // for afterwards. Picking the current engine again clears the mark and sets it back below.
    if (auto current = engines.defaultEngineIndex()) {
        if (auto* cell = m_searchEnginesTableView->cellForRow({ 0, *current }))
            cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    }
    engines.setDefaultEngineIndex(row);
    setEngineIcon(engineImage(row));
    // A cell that isn't there now needs no update: engineCell() sets the mark from the new default
    // when it is made.
    if (auto* cell = m_searchEnginesTableView->cellForRow({ 0, row }))
        cell->setAccessoryType(platform::TableViewCellAccessoryType::Checkmark);
    if (m_searchEngineChangedHandler)
        m_searchEngineChangedHandler();
    m_searchEnginesTableView->deselectRow({ 0, row }, true);
}

void SuggestionsTextField::searchEngineMenuAction(platform::GestureRecognizer& recognizer)
{
    auto* controller = browserController();
    auto* source = recognizer.view();
    auto* user = fieldUser();
    if (!controller || !source || !user)
        return;
    auto& engines = user->searchEngines();
    // Each row keeps the index of its engine: records without a title or template have no
    // row, and must not shift the choice.
    std::vector<PopupItem> items;
    // Translates menu rows into engine indexes. If engine 1 of three has no info, the list is { 0,
    // 2 }, so choosing row 1 means engine 2.
    std::vector<int> indexes;
    for (int index = 0; index < engines.count(); ++index) {
        auto info = engines.engineInfo(index);
        if (!info)
            continue;
        auto item = PopupItem::fromDictionary(*info);
        item.image = engineImage(index);
        items.push_back(std::move(item));
        indexes.push_back(index);
    }
    // The reverse translation: in that example default engine 2 selects row 1. A default without a
    // row, or no default at all, leaves -1.
    int selection = -1;
    if (auto current = engines.defaultEngineIndex()) {
        if (auto row = std::ranges::find(indexes, *current); row != indexes.end())
            selection = static_cast<int>(row - indexes.begin());
    }
    // Keeps dismiss() from closing the field while the menu is open; the choice and the menu's
    // dismissed handler both clear it.
    m_isPopupActive = true;
    std::weak_ptr<SuggestionsTextField> weak = weakThis();
    auto menu = PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt,
        source->sharedView(), std::nullopt, *controller, selection,
        [weak, indexes, userID = user->id()](int row, std::optional<int>) {
            int index = row >= 0 && row < static_cast<int>(indexes.size()) ? indexes[row] : row;
            // The callback captured the user's id, not a pointer, so if the field has gone by the
            // time of the choice, the user is looked up again. If that user no longer exists, the
            // choice is dropped.
            if (auto field = weak.lock()) {
                field->chooseSearchEngine(index);
                return;
            }
            // The choice outlives the field.
            if (auto* owner = UserManager::shared().user(userID))
                owner->searchEngines().setDefaultEngineIndex(index);
        });
    menu->setDismissedHandler([weak] {
        if (auto field = weak.lock())
            field->m_isPopupActive = false;
    });
}

// Carries out a choice from the icon's menu: it stores the default, updates the icon, informs the
// owner and gives the focus back to the entry, so typing can go on with the new engine.
void SuggestionsTextField::chooseSearchEngine(int index)
{
    if (auto* user = fieldUser())
        user->searchEngines().setDefaultEngineIndex(index);
    setEngineIcon(engineImage(index));
    if (m_searchEngineChangedHandler)
        m_searchEngineChangedHandler();
    m_isPopupActive = false;
    m_textField->becomeFirstResponder();
    // The reload moves the check mark to the new default. In the compact layout the table is
    // hidden and is left as it is.
    if (!m_searchEnginesTableView->isHidden())
        m_searchEnginesTableView->reloadData();
}

} // namespace vu
