/*
 * Drives text-entry rows inside a presented list screen and watches what reaches their result
 * handler. A row is built by the factory, added to the list's view, then edited through its field
 * or, for a secret, through alerts. Reports collect in one vector of the fixture, so a test can
 * tell a missing report from a repeated one. An ordinary row reports when editing ends, while a
 * secret row reports only after its two entries agree.
 */
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/KeyboardAccessoryView.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/tables/TableViewController.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

class TextRow : public ControlsTest {
protected:
    // Declared before m_screen, which is initialised from it; members are built in declaration
    // order.
    std::shared_ptr<TableViewController> m_list = std::make_shared<TableViewController>();
    ScreenDriver m_screen { m_list };
    std::vector<std::string> m_reports;

    LabelTextFieldCell& add(std::shared_ptr<CollectionCell> cell)
    {
        m_list->view().addSubview(cell);
        // The fixture keeps a shared owner, so the reference returned below stays valid for the
        // whole test.
        m_cells.push_back(cell);
        // The cast to a reference throws if the factory made another type, which ends the test
        // here instead of at a later null access.
        return dynamic_cast<LabelTextFieldCell&>(*cell);
    }
    LabelTextFieldCell::ResultHandler record()
    {
        // The handler captures the fixture itself and writes to m_reports, so it must not run
        // after the fixture is gone.
        return [this](const std::string& text) { m_reports.push_back(text); };
    }
    // Null both when nothing is presented and when the presented screen is not an alert, so one
    // check covers either case.
    platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(m_screen.presented()); }
    std::vector<std::shared_ptr<CollectionCell>> m_cells;
};

TEST_F(TextRow, AnOrdinaryFieldReportsItsTextWhenEditingEnds)
{
    // After title, text and placeholder come the flag for a secret, the keyboard type, the
    // autocorrection value, the authentication area and the result handler.
    auto& cell = add(LabelTextFieldCell::make("Name", std::string("Bo"), std::string("Name"), false, std::nullopt, -1, std::nullopt, record()));
    auto& field = *cell.textField();
    EXPECT_EQ(field.text(), "Bo");
    EXPECT_EQ(field.placeholder(), "Name");
    EXPECT_EQ(field.traits().autocorrectionType, platform::TextAutocorrectionType::Default) << "-1 leaves the traits alone";
    // The "b" lands after the existing "Bo", which gives the "Bob" reported once below.
    m_screen.typeText(field, "b");
    EXPECT_TRUE(m_reports.empty()) << "not on each keystroke";
    field.userPressReturn();
    m_screen.settle();
    EXPECT_EQ(m_reports, std::vector<std::string> { "Bob" });

    auto& address = add(LabelTextFieldCell::make("", std::nullopt, std::nullopt, false, platform::KeyboardType::URL, 1, std::nullopt, {}));
    EXPECT_EQ(address.textField()->textAlignment(), platform::TextAlignment::Left);
    EXPECT_EQ(address.textField()->traits().autocorrectionType, platform::TextAutocorrectionType::No);
    // The cast checks the kind of accessory view as well as its presence.
    EXPECT_TRUE(dynamic_cast<KeyboardAccessoryView*>(address.textField()->inputAccessoryView().get()));
    auto& none = add(LabelTextFieldCell::make("X", std::nullopt, std::nullopt, false, std::nullopt, 0, std::nullopt, {}));
    EXPECT_FALSE(none.textField()->inputAccessoryView());
}

// The title keeps its width at the leading edge and the field fills the rest of the row, so a
// right-aligned text is drawn inside the field; a row without a title gives the field all of it.
TEST_F(TextRow, TheTitleAndTheFieldShareTheRowSideBySide)
{
    auto& titled = add(LabelTextFieldCell::make("Title", std::string("A long group name"), std::nullopt, false, std::nullopt, -1,
        std::nullopt, {}));
    auto& untitled = add(LabelTextFieldCell::make("", std::string("x"), std::nullopt, false, std::nullopt, -1, std::nullopt, {}));
    for (auto* cell : { &titled, &untitled }) {
        // The frame has to be set before the layout pass, since the field's width is derived from
        // the row's.
        cell->setFrame({ { 0, 0 }, { 320, 44 } });
        cell->layoutIfNeeded();
    }
    auto title = titled.label()->frame();
    auto field = titled.textField()->frame();
    EXPECT_EQ(title.minX(), 16);
    EXPECT_GE(title.width(), titled.label()->intrinsicContentSize().width);
    EXPECT_GT(field.minX(), title.maxX());
    EXPECT_EQ(field.maxX(), titled.contentView().bounds().width() - 16);
    EXPECT_EQ(field.height(), 44);
    // With 16 points left free on both sides, the field runs from 16 to 304 and is 288 wide.
    EXPECT_EQ(untitled.textField()->frame(), (platform::Rect { { 16, 0 }, { 320 - 32, 44 } }));
}

TEST_F(TextRow, ASecretIsEnteredTwiceUntilBothMatch)
{
    auto& cell = add(LabelTextFieldCell::make("PIN", std::nullopt, std::nullopt, true, std::nullopt, -1, std::string("app"), record()));
    EXPECT_FALSE(cell.authenticateArea()) << "an empty field asks for no authentication";
    EXPECT_FALSE(cell.textField()->becomeFirstResponder()) << "never edited in place";
    EXPECT_FALSE(alert()) << "a focus that comes to the field is no tap";
    // Only a real tap opens the alert; the focus request above was refused and left no alert
    // behind.
    cell.textField()->userTap();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), localizedString("EnterPasswordTwice"));
    m_screen.typeText(*alert()->textFields()[0], "1234");
    // The last two digits are swapped, so both entries have equal length and only a comparison of
    // the contents can tell them apart.
    m_screen.typeText(*alert()->textFields()[1], "1243");
    m_screen.chooseAlertAction(localizedString("OK"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), localizedString("PasswordsDontMatch"));
    // Confirming the mismatch message leads back to a new entry alert, so the loop ends only with
    // matching entries or with Cancel.
    m_screen.chooseAlertAction(localizedString("OK"));
    ASSERT_TRUE(alert()) << "asked again";
    // Only the first field is touched; the second is still as the new alert made it, and the two
    // compare equal.
    m_screen.typeText(*alert()->textFields()[0], "");
    m_screen.chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(m_reports, std::vector<std::string> { "" }) << "the empty text twice counts as equal";

    cell.textField()->userTap();
    m_screen.chooseAlertAction(localizedString("Cancel"));
    // The count is still the one from the first round, so cancelling reports nothing.
    EXPECT_EQ(m_reports.size(), 1u);
    EXPECT_FALSE(alert()) << "nothing asks again";
}

// A stored secret shows as a masked value in the field: ending an edit never reports it, and a tap
// asks who one is before the secret is replaced.
TEST_F(TextRow, AStoredSecretIsNeverReportedAsTheFieldsText)
{
    auto& cell = add(LabelTextFieldCell::make("PIN", std::string("********"), std::nullopt, true, std::nullopt, -1,
        std::string("app"), record()));
    EXPECT_EQ(cell.authenticateArea(), "app");
    // The delegate method is called directly, because a secret field refuses focus and cannot
    // reach the end of an edit by typing.
    cell.textFieldDidEndEditing(*cell.textField());
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(TextRow, ReleasingTheHandlersDropsTheResultHandlerToo)
{
    auto& cell = add(LabelTextFieldCell::make("Name", std::string("a"), std::nullopt, false, std::nullopt, -1, std::nullopt, record()));
    cell.releaseHandlers();
    // Ending the edit after the release must neither report nor fail on the handler that is no
    // longer there.
    cell.textFieldDidEndEditing(*cell.textField());
    EXPECT_TRUE(m_reports.empty());
}

} // namespace
} // namespace vu::test
