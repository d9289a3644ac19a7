#pragma once

#include "foundation/url/WebURL.h"
#include "users/collections/ItemsCollection.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "ui/controls/ConstraintCollection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Button;
class GestureRecognizer;
class Image;
class ImageView;
class ObserverToken;
class TableView;
class Timer;
class ViewController;
struct Notification;
}

namespace vu {

class AddressEntryPane;
class TextField;
class User;

// The overlay in which the user types an address or a search term. It covers one browser
// pane's view: the entry (a text field with the default engine's icon before it and a close
// button after it), the suggestion list that the sources fill while the user types, the engine
// table beside it in the wide layout, and a band over the status bar when the entry sits at the
// bottom. What the user confirms becomes an address or a search, handed to the pane through
// the open handler; the overlay then fades out and leaves the pane. Nothing else holds it.
class SuggestionsTextField final : public platform::View,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public platform::TextFieldDelegate {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using SearchEngineChangedHandler = std::function<void()>;

    // One source of suggestions and its latest rows, each {"title", "url"} (and "tab" for an
    // open tab); a section of the list while it has rows.
    struct SuggestionSource {
        std::string key;
        std::string icon;
        ItemsCollection::Suggestions rows;
    };

    static constexpr double kFadeDuration = 0.2;
    static constexpr double kEngineTableWidth = 280;
    // Without a browser pane, a field at most this wide lays out compact.
    static constexpr double kCompactWidthLimit = 480;

    // Opens the field over the browser controller's view with the text selected: the address
    // field (searchOnly false) or the search field. The anchor is the control that asked; the
    // field sits at the top or at the bottom as the pane's address or search field does.
    static std::shared_ptr<SuggestionsTextField> present(platform::View& anchor,
        platform::ViewController& browserController, bool searchOnly, std::optional<std::string> text,
        std::string placeholder, SearchEngineChangedHandler, OpenURLHandler);

    SuggestionsTextField();
    ~SuggestionsTextField() override;

    bool searchOnly() const { return m_searchOnly; }
    bool textFieldAtTop() const { return m_textFieldAtTop; }
    bool isPopupActive() const { return m_isPopupActive; }
    double bottomOffset() const { return m_bottomOffset; }
    const std::optional<platform::IndexPath>& selectedIndexPath() const { return m_selectedIndexPath; }
    const std::vector<SuggestionSource>& searchSuggestions() const { return m_searchSuggestions; }
    const std::vector<SuggestionSource>& searchSuggestionsTemplate() const { return m_searchSuggestionsTemplate; }
    TextField* textField() const { return m_textField.get(); }
    platform::Button* dismissButton() const { return m_dismissButton.get(); }
    platform::View* separatorLine() const { return m_separatorLine.get(); }
    platform::View* statusbarView() const { return m_statusbarView.get(); }
    platform::TableView* suggestionsTableView() const { return m_suggestionsTableView.get(); }
    platform::TableView* searchEnginesTableView() const { return m_searchEnginesTableView.get(); }
    // The box before the entry that shows the engine icon; a tap opens the engine menu.
    platform::View* engineIconContainer() const { return m_engineIconContainer.get(); }
    platform::ImageView* engineIconView() const { return m_engineIconView.get(); }
    const ConstraintCollection& layoutConstraints() const { return m_layoutConstraints; }

    // Building and layout.
    void buildViews();
    void layoutViews(bool compact);
    void updateAccessoryKeys();
    // Moves the lists' (at the bottom, the entry's) lower edge above the keyboard.
    void updatePosition(std::optional<double> offset, double duration);
    void setEngineIcon(std::shared_ptr<platform::Image>);
    void refreshLayout();
    void setFrame(platform::Rect) override;
    void setBounds(platform::Rect) override;

    // Showing and closing.
    void show();
    // Fades out and leaves the pane, unless a popup menu of the field is open.
    void dismiss();

    // The arrow keys' row selection.
    void selectNextRow();
    void selectPreviousRow();
    void clearRowSelection();
    void selectRow(platform::IndexPath);

    // What the confirmed text means: a log command, an address or a search.
    void openTypedText(std::string_view text);

    // The suggestion sources.
    void prepareSuggestionSources();
    void cancelSuggestions();
    void collectSuggestions(std::string_view text);
    void longPressGesture(platform::GestureRecognizer&);

    // The engine chooser: the menu of the icon and the engine table.
    void searchEngineMenuAction(platform::GestureRecognizer&);
    void chooseSearchEngine(int index);

    // The keyboard.
    void keyboardDidShow(const platform::Notification&);
    void keyboardDidHide(const platform::Notification&);
    void keyboardDidChangeFrame(const platform::Notification&);

    // TableViewDataSource and TableViewDelegate of both tables.
    int numberOfSections(platform::TableView&) override;
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    void willDisplayCell(platform::TableView&, platform::TableViewCell&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    double heightForHeader(platform::TableView&, int section) override;
    platform::TableViewCellEditingStyle editingStyleForRow(platform::TableView&, platform::IndexPath) override;
    void commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle, platform::IndexPath) override;

    // TextFieldDelegate: the on-screen keyboard's Go key.
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    std::weak_ptr<SuggestionsTextField> weakThis();
    // The field's user and browser pane, found through its responder chain.
    User* fieldUser();
    platform::ViewController* browserController();
    AddressEntryPane* entryPane();
    bool isCompactLayout();
    bool isPhone();
    bool placementIsAtTop();
    void installEntryHandlers();
    void clearEntryHandlers();
    void afterFade(std::function<void(SuggestionsTextField&)>);
    void startSourceSearch(const std::string& key, const std::string& text, User&, int sortOrder);
    void keyboardFrameChanged(const platform::Notification&, bool dismissWhenGone);

    // Suggestions.
    void takeInSuggestions(const std::string& key, ItemsCollection::Suggestions, bool sortable, int sortOrder);
    const platform::Dictionary* suggestionRecord(platform::IndexPath) const;
    std::shared_ptr<platform::TableViewCell> suggestionCell(platform::IndexPath);
    void openSuggestion(platform::IndexPath);
    void deleteSuggestion(platform::IndexPath);

    // Engines.
    std::shared_ptr<platform::TableViewCell> engineCell(int row);
    void selectEngineRow(int row);
    std::shared_ptr<platform::Image> engineImage(int index);

    OpenURLHandler m_openURLHandler;
    SearchEngineChangedHandler m_searchEngineChangedHandler;
    bool m_searchOnly { false };
    std::weak_ptr<platform::View> m_anchor;
    std::shared_ptr<TextField> m_textField;
    std::shared_ptr<platform::Button> m_dismissButton;
    std::shared_ptr<platform::View> m_separatorLine;
    std::shared_ptr<platform::View> m_statusbarView;
    std::shared_ptr<platform::TableView> m_suggestionsTableView;
    std::shared_ptr<platform::TableView> m_searchEnginesTableView;
    std::shared_ptr<platform::View> m_engineIconContainer;
    std::shared_ptr<platform::ImageView> m_engineIconView;
    ConstraintCollection m_layoutConstraints;
    double m_bottomOffset { 0 };
    bool m_textFieldAtTop { true };
    bool m_isPopupActive { false };
    std::vector<SuggestionSource> m_searchSuggestions;
    std::vector<SuggestionSource> m_searchSuggestionsTemplate;
    std::optional<platform::IndexPath> m_selectedIndexPath;
    std::optional<platform::Size> m_laidOutSize;

    std::vector<std::unique_ptr<platform::ObserverToken>> m_observers;
    std::unique_ptr<platform::Timer> m_fadeTimer;
};

} // namespace vu
