/*
 * Makes a settings row with a title and an editable text, and reports the new text through a
 * result handler. make fills the row; layoutSubviews puts the field beside the title, or under it
 * when both do not fit on one line. An ordinary field is edited in place and reports when editing
 * ends. A secure field refuses editing: a tap leads through beginSecretEntry, with authentication
 * if an area is set, to askForNewSecret, which reports the new secret itself.
 */
#include "ui/controls/LabelTextFieldCell.h"

#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Label.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/TextField.h"
#include "ui/tables/CellNibs.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

// The row's inset at both ends and the gap between title and field.
constexpr double kRowInset = 16;
constexpr double kTitleGap = 8;
// Above and below the lines of a row whose field stands under its title, and between them.
constexpr double kLineInset = 8;
constexpr double kLineGap = 2;

[[maybe_unused]] const bool labelTextFieldCellRegistered = registerCellNib<LabelTextFieldCell>("LabelTextFieldCell");

} // namespace

// Title and field get no constraints here; layoutSubviews gives them their frames.
std::shared_ptr<platform::View> LabelTextFieldCell::instantiateNib()
{
    auto cell = std::make_shared<LabelTextFieldCell>();
    auto label = std::make_shared<platform::Label>();
    auto field = std::make_shared<platform::TextField>();
    field->setTextAlignment(platform::TextAlignment::Right);
    field->setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    cell->contentView().addSubview(label);
    cell->contentView().addSubview(field);
    cell->setLabel(label);
    cell->m_textField = field;
    return cell;
}

std::shared_ptr<CollectionCell> LabelTextFieldCell::make(const std::string& title, std::optional<std::string> text,
    std::optional<std::string> placeholder, bool secure, std::optional<platform::KeyboardType> keyboardType,
    int keyboardAttachment, std::optional<std::string> authenticateArea, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<LabelTextFieldCell>(loadFromNib("LabelTextFieldCell"));
    // A plain empty cell stands in when the nib gives no cell of this type, so callers get a cell
    // in either case.
    if (!cell)
        return std::make_shared<CollectionCell>();
    cell->label()->setText(title);
    auto& field = *cell->textField();
    bool hasText = text && !text->empty();
    field.setText(text.value_or(std::string {}));
    field.setPlaceholder(std::move(placeholder));
    field.traits().isSecureTextEntry = secure;
    field.traits().keyboardType = keyboardType.value_or(platform::KeyboardType::Default);
    field.setDelegate(cell);
    // An empty field can be set without proving who one is.
    cell->m_authenticateArea = hasText ? std::move(authenticateArea) : std::nullopt;
    // A negative number means no accessory bar, and then the capitalisation and correction
    // settings are left alone too.
    if (keyboardAttachment >= 0) {
        field.traits().autocapitalizationType = platform::TextAutocapitalizationType::None;
        field.traits().autocorrectionType = platform::TextAutocorrectionType::No;
        installAccessoryBar(field, keyboardAttachment);
    }
    if (title.empty())
        field.setTextAlignment(platform::TextAlignment::Left);
    // Must come after the alignment for an empty title is set: layoutSubviews switches the field
    // to the left on two lines and restores this value on one.
    cell->m_alignmentBesideTitle = field.textAlignment();
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

bool LabelTextFieldCell::standsOnTwoLines() const
{
    auto* title = label();
    auto* field = textField();
    if (!title || !field || title->text().value_or("").empty())
        return false;
    // A secret shows as dots, as many as it has characters: never wider than its own text.
    const auto& text = field->text().empty() ? field->placeholder().value_or("") : field->text();
    double room = contentView().bounds().width() - 2 * kRowInset;
    // In a content 320 wide the room is 288: a title of 100, the gap of 8 and a text of 180 just
    // fit, while a text of 181 moves the field under the title.
    return title->intrinsicContentSize().width + kTitleGap + platform::measureText(text, field->font()).width > room;
}

// On two lines the height is made of the same insets and gap that layoutSubviews uses: with both
// line heights at 20 it is 16 + 20 + 2 + 20 = 58. The two must change together.
platform::Size LabelTextFieldCell::intrinsicContentSize() const
{
    if (!standsOnTwoLines())
        return TableViewCell::intrinsicContentSize();
    return { platform::kNoIntrinsicMetric, 2 * kLineInset + label()->font().lineHeight() + kLineGap + textField()->font().lineHeight() };
}

void LabelTextFieldCell::layoutSubviews()
{
    // Without frames of their own the title and field had no width: the presenter drew the
    // right-aligned field's text out past its left edge.
    TableViewCell::layoutSubviews();
    auto content = contentView().bounds();
    double x = kRowInset;
    auto* title = label();
    auto* field = textField();
    bool twoLines = standsOnTwoLines();
    // Set on each pass, because a change of text or width can move the row from one form to the
    // other.
    if (field)
        field->setTextAlignment(twoLines ? platform::TextAlignment::Left : m_alignmentBesideTitle);
    if (twoLines) {
        double width = std::max(0.0, content.width() - 2 * kRowInset);
        double titleHeight = title->font().lineHeight();
        title->setFrame({ { x, kLineInset }, { width, titleHeight } });
        // With line heights of 20 the field starts at 30, and in a row 58 high it gets the
        // remaining 20 above the bottom inset.
        double fieldTop = kLineInset + titleHeight + kLineGap;
        field->setFrame({ { x, fieldTop }, { width, std::max(0.0, content.height() - fieldTop - kLineInset) } });
        return;
    }
    if (title && !title->text().value_or("").empty()) {
        // The title gets at most half the content, so the field keeps some room: in a content 300
        // wide a title of 200 is cut to 150, and the field starts at 174 with a width of 110.
        double width = std::min(std::max(0.0, title->intrinsicContentSize().width), content.width() / 2);
        title->setFrame({ { x, 0 }, { width, content.height() } });
        // The gap is added just for a title with text; otherwise the field starts at the row's
        // inset.
        x += width + kTitleGap;
    } else if (title)
        title->setFrame({ { x, 0 }, { 0, content.height() } });
    if (field)
        field->setFrame({ { x, 0 }, { std::max(0.0, content.width() - x - kRowInset), content.height() } });
}

// Turns a secure field away from inline editing; textFieldWasTapped takes over from there.
bool LabelTextFieldCell::textFieldShouldBeginEditing(platform::TextField& field)
{
    return !field.traits().isSecureTextEntry;
}

void LabelTextFieldCell::textFieldWasTapped(platform::TextField& field)
{
    if (field.traits().isSecureTextEntry)
        beginSecretEntry();
}

bool LabelTextFieldCell::textFieldShouldReturn(platform::TextField& field)
{
    // Giving up the focus ends the editing, and textFieldDidEndEditing then reports the text.
    field.resignFirstResponder();
    return false;
}

void LabelTextFieldCell::textFieldDidEndEditing(platform::TextField& field)
{
    // What a secret's field shows (dots for a stored password it never holds) is no answer.
    if (field.traits().isSecureTextEntry)
        return;
    if (m_resultHandler)
        m_resultHandler(field.text());
}

void LabelTextFieldCell::beginSecretEntry()
{
    // No area means there is nothing to prove: the field was empty when the row was made, none was
    // asked for, or the user has already authenticated in this row.
    if (!m_authenticateArea) {
        askForNewSecret();
        return;
    }
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    auto* owner = user(*this);
    if (!owner)
        return;
    // Held weakly because the row may be gone by the time the answer arrives.
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    owner->authenticate(presenter, *m_authenticateArea, [weakCell](AuthenticationResult result) {
        if (result != AuthenticationResult::authenticated)
            return;
        auto cell = std::static_pointer_cast<LabelTextFieldCell>(weakCell.lock());
        if (!cell)
            return;
        // Cleared after a success, so further changes in this row do not ask for authentication
        // again.
        cell->m_authenticateArea = std::nullopt;
        cell->askForNewSecret();
    });
}

void LabelTextFieldCell::askForNewSecret()
{
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    AlertController::askForNewPassword(localizedString("Password"), localizedString("EnterPasswordTwice"), presenter,
        [weakCell](bool ok, std::string first, std::string second) {
            if (!ok)
                return;
            auto cell = std::static_pointer_cast<LabelTextFieldCell>(weakCell.lock());
            if (!cell)
                return;
            // Entries that differ show a message and then start over, until two match or the user
            // cancels.
            if (first != second) {
                AlertController::showMessage(localizedString("Password"), localizedString("PasswordsDontMatch"),
                    firstViewController(*cell), [weakCell] {
                        if (auto cell = std::static_pointer_cast<LabelTextFieldCell>(weakCell.lock()))
                            cell->askForNewSecret();
                    });
                return;
            }
            cell->textField()->setText(first);
            // The handler is called directly, since textFieldDidEndEditing ignores secure fields.
            if (cell->m_resultHandler)
                cell->m_resultHandler(cell->textField()->text());
        });
}

void LabelTextFieldCell::releaseHandlers()
{
    CollectionCell::releaseHandlers();
    // Frees whatever the handler captured; the callers test it for null, so an edit that ends
    // later reports nothing.
    m_resultHandler = nullptr;
}

} // namespace vu
