/*
 * Drives the app's alerts the way a person would and checks what each one answers. A test calls a
 * static AlertController function, which presents on the screen that the fixture's driver shows,
 * then taps, types or presses a key through that driver and compares the answers its handlers
 * recorded. Passing a null presenter leaves AlertController to find the screen itself, so
 * destroying the driver is how a test gets a state with nothing to present on. Notifications and
 * delayed removal are checked through the inherited m_notifications and m_clock. Handlers refer to
 * vectors local to the test, so those must outlive the alert.
 */
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/AlertServices.h"
#include "ui/controls/ControlsTestSupport.h"
#include "users/Settings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vu::test {
namespace {

using platform::ViewController;

// Expected titles go through the same lookup as the strings on the buttons, so the checks do not
// depend on the wording of one language.
std::string text(std::string_view key)
{
    return localizedString(key);
}

class Alerts : public ControlsTest {
protected:
    // Declared before m_screen because members are initialised in order and the driver is built
    // from this controller.
    std::shared_ptr<ViewController> m_root = std::make_shared<ViewController>();
    // Held by pointer so that a test can reset it and go on without a screen. After that alert()
    // must not be called, as it goes through this pointer.
    std::unique_ptr<ScreenDriver> m_screen = std::make_unique<ScreenDriver>(m_root);

    // Null when nothing is presented or when the topmost controller is not an alert, which is what
    // the EXPECT_FALSE(alert()) checks rely on. The helpers below use the result unchecked, so
    // call them only while an alert is up.
    platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(m_screen->presented()); }
    std::vector<std::string> buttons()
    {
        std::vector<std::string> titles;
        // An action without a title is listed as "?", so it still takes its place in the
        // comparison instead of being lost.
        for (auto& action : alert()->actions())
            titles.push_back(action->title().value_or("?"));
        return titles;
    }
    // Picks the button by title, which cannot tell two buttons with the same title apart.
    void tap(std::string_view title) { m_screen->chooseAlertAction(title); }
    // Typed text is added to what the field already holds: "b" typed into "Bo" gives "Bob". An
    // index past the last field throws.
    void type(std::size_t field, std::string_view typed) { m_screen->typeText(*alert()->textFields().at(field), typed); }
};

TEST_F(Alerts, EveryShapeAnswersThroughItsButtons)
{
    // Collects the answers of every step in this test. Most steps read back(), the newest one, and
    // the very first is checked at the end through front().
    std::vector<std::string> answers;
    auto record = [&](std::string answer) { answers.push_back(std::move(answer)); };

    AlertController::showMessage("T", "M", nullptr, [&] { record("message ok"); });
    EXPECT_EQ(alert()->title(), "T");
    EXPECT_EQ(alert()->message(), "M");
    EXPECT_EQ(alert()->preferredStyle(), platform::AlertController::Style::Alert);
    EXPECT_EQ(buttons(), std::vector { text("OK") });
    tap(text("OK"));
    EXPECT_FALSE(alert());

    // Both buttons must report through the same handler, OK as true and Cancel as false. The
    // Cancel action is expected second, at index 1, after OK.
    for (auto [button, expected] : { std::pair { "OK", "true" }, std::pair { "Cancel", "false" } }) {
        AlertController::confirm(std::nullopt, "Sure?", nullptr, [&](bool ok) { record(ok ? "true" : "false"); });
        EXPECT_EQ(alert()->actions()[1]->style(), platform::AlertAction::Style::Cancel);
        tap(text(button));
        EXPECT_EQ(answers.back(), expected);
    }

    // The two flags before the presenter are secure entry and capitalised words. Confirming an
    // untouched empty field answers true with no value rather than with an empty string, so
    // callers must handle both a false answer and a missing text.
    AlertController::askForText("Name", std::nullopt, std::nullopt, false, true, nullptr,
        [&](bool ok, std::optional<std::string> value) { record(fmt::format("{} {}", ok, value.value_or("<none>"))); });
    EXPECT_EQ(alert()->textFields().at(0)->text(), "") << "no initial text is an empty field";
    tap(text("OK"));
    EXPECT_EQ(answers.back(), "true <none>");

    AlertController::askForText("Name", std::nullopt, "Bo", false, true, nullptr,
        [&](bool ok, std::optional<std::string> value) { record(fmt::format("{} {}", ok, value.value_or("<none>"))); });
    type(0, "b");
    tap(text("OK"));
    EXPECT_EQ(answers.back(), "true Bob");

    // Both texts are handed back as typed even though they differ, so it is up to the caller to
    // compare them.
    AlertController::askForNewPassword("P", std::nullopt, nullptr,
        [&](bool ok, std::string first, std::string second) { record(fmt::format("{} {} {}", ok, first, second)); });
    type(0, "one");
    type(1, "two");
    tap(text("OK"));
    EXPECT_EQ(answers.back(), "true one two") << "the prompt does not compare the texts";

    // Cancelling drops the prefilled name and password. The expected text is "false" followed by
    // two spaces, the separators around two empty strings.
    AlertController::askForLogin("L", std::nullopt, "ann", "secret", nullptr,
        [&](bool ok, std::string name, std::string password) { record(fmt::format("{} {} {}", ok, name, password)); });
    tap(text("Cancel"));
    EXPECT_EQ(answers.back(), "false  ");

    AlertController::choose("C", std::nullopt, { "Same", "Same", "Other" }, true, nullptr,
        [&](std::optional<int> index) { record(index ? std::to_string(*index) : "none"); });
    EXPECT_EQ(buttons(), (std::vector<std::string> { "Same", "Same", "Other", text("Cancel") }));
    // Tapped as an object because its title "Same" would also match the first button. This goes
    // around tap(), so the test settles the screen itself before it reads the answer, which must
    // be the position 1 and not a match by title.
    alert()->tapAction(*alert()->actions()[1]);
    m_screen->settle();
    EXPECT_EQ(answers.back(), "1") << "the tapped one of two equal titles";
    EXPECT_EQ(answers.front(), "message ok");
}

TEST_F(Alerts, FieldsAreSetUpForWhatTheyAskFor)
{
    // A secure field must not have its text altered by the keyboard, so capitalisation and
    // correction are both off. The traits are read while the alert is still up, since the field
    // belongs to it.
    AlertController::askForText("T", std::nullopt, std::nullopt, true, false, nullptr, [](bool, auto) {});
    auto& field = *alert()->textFields().at(0);
    EXPECT_TRUE(field.traits().isSecureTextEntry);
    EXPECT_EQ(field.traits().autocapitalizationType, platform::TextAutocapitalizationType::None);
    EXPECT_EQ(field.traits().autocorrectionType, platform::TextAutocorrectionType::No);
    EXPECT_EQ(field.traits().returnKeyType, platform::ReturnKeyType::Done);
    EXPECT_EQ(field.clearButtonMode(), platform::TextField::ViewMode::WhileEditing);
    tap(text("Cancel"));

    // With the flags the other way round the field capitalises words and leaves correction at its
    // default.
    AlertController::askForText("T", std::nullopt, std::nullopt, false, true, nullptr, [](bool, auto) {});
    EXPECT_EQ(alert()->textFields().at(0)->traits().autocapitalizationType, platform::TextAutocapitalizationType::Words);
    EXPECT_EQ(alert()->textFields().at(0)->traits().autocorrectionType, platform::TextAutocorrectionType::Default);
    tap(text("Cancel"));

    // Only the second field hides its text, and its return key is Go, as it is the last one to
    // fill in. The first field of a new password prompt has Next instead, because another field
    // follows.
    AlertController::askForLogin("L", std::nullopt, "ann", "pw", nullptr, [](bool, auto, auto) {});
    auto& fields = alert()->textFields();
    EXPECT_EQ(fields.at(0)->placeholder(), text("Name"));
    EXPECT_EQ(fields.at(0)->text(), "ann");
    EXPECT_FALSE(fields.at(0)->traits().isSecureTextEntry);
    EXPECT_EQ(fields.at(1)->placeholder(), text("Password"));
    EXPECT_TRUE(fields.at(1)->traits().isSecureTextEntry);
    EXPECT_EQ(fields.at(1)->traits().returnKeyType, platform::ReturnKeyType::Go);
    tap(text("Cancel"));

    AlertController::askForNewPassword("P", std::nullopt, nullptr, [](bool, auto, auto) {});
    EXPECT_EQ(alert()->textFields().at(1)->placeholder(), text("Repeat"));
    EXPECT_EQ(alert()->textFields().at(0)->traits().returnKeyType, platform::ReturnKeyType::Next);
}

// Runs one key press against each kind of alert. Return takes the preferred or default button,
// Escape the cancelling one, and a key without a matching button must leave the alert up and
// unanswered.
TEST_F(Alerts, KeysPressTheDefaultAndTheCancelButton)
{
    struct Case {
        const char* name;
        // Presents the alert and has its handler append to the vector passed in. The handler keeps
        // a reference to that vector after this call has returned.
        std::function<void(std::vector<std::string>&)> show;
        std::string input;
        std::optional<std::string> answer; // nothing: the key does nothing and the alert stays
    };
    // Each row stands alone. The choice rows show how the default is picked: with no preferred
    // index Return answers 0, and with 2 as the last argument it answers 2. The W rows differ
    // because a prompt has a text field, which takes the letter as input, while a plain
    // confirmation treats it as a cancel key.
    std::vector<Case> cases {
        { "Return confirms", [](auto& out) { AlertController::confirm("T", std::nullopt, nullptr, [&](bool ok) { out.push_back(ok ? "yes" : "no"); }); }, "\r", "yes" },
        { "line feed confirms", [](auto& out) { AlertController::confirm("T", std::nullopt, nullptr, [&](bool ok) { out.push_back(ok ? "yes" : "no"); }); }, "\n", "yes" },
        { "Escape cancels", [](auto& out) { AlertController::confirm("T", std::nullopt, nullptr, [&](bool ok) { out.push_back(ok ? "yes" : "no"); }); }, "\x1b", "no" },
        { "W cancels", [](auto& out) { AlertController::confirm("T", std::nullopt, nullptr, [&](bool ok) { out.push_back(ok ? "yes" : "no"); }); }, "w", "no" },
        { "Escape on a message takes its only button", [](auto& out) { AlertController::showMessage("T", std::nullopt, nullptr, [&] { out.push_back("ok"); }); }, "\x1b", "ok" },
        { "Return on a progress box takes Abort", [](auto& out) { AlertController::showProgress("T", nullptr, [&] { out.push_back("abort"); }); }, "\r", "abort" },
        { "Escape on a progress box without Abort", [](auto&) { AlertController::showProgress("T", nullptr); }, "\x1b", std::nullopt },
        { "Return on a choice takes the first", [](auto& out) { AlertController::choose("T", std::nullopt, { "a", "b" }, false, nullptr, [&](auto index) { out.push_back(std::to_string(index.value_or(-1))); }); }, "\r", "0" },
        { "Return on a choice with a preferred answer takes that one", [](auto& out) { AlertController::choose("T", std::nullopt, { "a", "b", "c" }, false, nullptr, [&](auto index) { out.push_back(std::to_string(index.value_or(-1))); }, 2); }, "\r", "2" },
        { "Escape on a choice without Cancel", [](auto& out) { AlertController::choose("T", std::nullopt, { "a", "b" }, false, nullptr, [&](auto index) { out.push_back(std::to_string(index.value_or(-1))); }); }, "\x1b", std::nullopt },
        { "Return in a prompt", [](auto& out) { AlertController::askForText("T", std::nullopt, "x", false, false, nullptr, [&](bool ok, auto value) { out.push_back(fmt::format("{} {}", ok, value.value_or(""))); }); }, "\r", "true x" },
        { "Escape in a prompt", [](auto& out) { AlertController::askForText("T", std::nullopt, "x", false, false, nullptr, [&](bool ok, auto) { out.push_back(ok ? "yes" : "no"); }); }, "\x1b", "no" },
        { "W in a prompt is a letter", [](auto& out) { AlertController::askForText("T", std::nullopt, "x", false, false, nullptr, [&](bool ok, auto) { out.push_back(ok ? "yes" : "no"); }); }, "w", std::nullopt },
    };
    for (auto& [name, show, input, answer] : cases) {
        std::vector<std::string> answers;
        show(answers);
        // Without an alert the key would go elsewhere and a row that expects no answer could pass
        // for the wrong reason.
        ASSERT_TRUE(alert()) << name;
        m_screen->pressKey(input);
        if (answer) {
            EXPECT_EQ(answers, std::vector { *answer }) << name;
            EXPECT_FALSE(alert()) << name;
        } else {
            EXPECT_TRUE(answers.empty()) << name;
            ASSERT_TRUE(alert()) << name;
            // The alert is still up and its handler refers to this round's answers, so it has to
            // go before the vector does. It would also cover the alert of the next row.
            alert()->dismiss(false);
        }
    }
    // Without the modifier this same key cancels the confirmation, as a row above shows, so the
    // modifiers have to be compared as well as the letter.
    AlertController::confirm("T", std::nullopt, nullptr, [](bool) {});
    EXPECT_FALSE(m_screen->pressKey("w", platform::kKeyModifierCommand)) << "Command-W is not an alert key";
}

TEST_F(Alerts, ProgressShowsZeroPercentAndStaysWithoutAbort)
{
    // No abort handler is passed, so the box has no buttons and only code can close it. The
    // returned controller is the one on screen: text set through it shows up in alert().
    auto progress = AlertController::showProgress("Loading", nullptr);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->message(), "0 %");
    EXPECT_TRUE(progress->actions().empty());
    progress->setMessage("50 %");
    EXPECT_EQ(alert()->message(), "50 %");
}

TEST_F(Alerts, ASecondAlertStacksOnThePresentersChain)
{
    // The root already presents the sheet when it is named as presenter, so the first alert has to
    // go on top of the chain and not on the root itself. Read from the top, the chain is second,
    // first, sheet.
    auto sheet = std::make_shared<ViewController>();
    m_root->present(sheet, false);
    AlertController::showMessage("first", std::nullopt, m_root.get());
    AlertController::confirm("second", std::nullopt, nullptr, [](bool) {});
    EXPECT_EQ(alert()->title(), "second");
    EXPECT_EQ(alert()->presentingViewController()->title(), "first");
    EXPECT_EQ(alert()->presentingViewController()->presentingViewController(), sheet.get());
}

TEST_F(Alerts, WithNothingToPresentOnEachShapeAnswersAsCancel)
{
    // From here on no screen is left, so each handler has to run during the call itself; nothing
    // is tapped.
    m_screen.reset();
    std::vector<std::string> answers;
    AlertController::showMessage("T", std::nullopt, nullptr, [&] { answers.push_back("message"); });
    // Progress is the exception: it returns null and does not run the abort handler, so "abort" is
    // missing from the expected list.
    EXPECT_FALSE(AlertController::showProgress("T", nullptr, [&] { answers.push_back("abort"); }));
    AlertController::confirm("T", std::nullopt, nullptr, [&](bool ok) { answers.push_back(fmt::format("confirm {}", ok)); });
    AlertController::confirmDelete(nullptr, true, nullptr, [&](bool ok) { answers.push_back(fmt::format("delete {}", ok)); });
    // The initial text "x" is not handed back, nor are the login's "n" and "p" further down. A
    // cancelled prompt carries no values.
    AlertController::askForText("T", std::nullopt, "x", false, false, nullptr,
        [&](bool ok, auto value) { answers.push_back(fmt::format("text {} {}", ok, value.has_value())); });
    AlertController::askForNewPassword("T", std::nullopt, nullptr,
        [&](bool ok, auto a, auto b) { answers.push_back(fmt::format("password {} '{}{}'", ok, a, b)); });
    AlertController::askForLogin("T", std::nullopt, "n", "p", nullptr,
        [&](bool ok, auto a, auto b) { answers.push_back(fmt::format("login {} '{}{}'", ok, a, b)); });
    AlertController::choose("T", std::nullopt, { "a" }, false, nullptr,
        [&](auto index) { answers.push_back(fmt::format("choose {}", index.has_value())); });
    EXPECT_EQ(answers, (std::vector<std::string> { "message", "confirm false", "delete false", "text false false",
                           "password false ''", "login false ''", "choose false" }));
}

// The flag after the user forces the question. Without it the user's setting decides, and where
// there is no user or no setting the answer is true at once, with no alert.
TEST_F(Alerts, DeleteConfirmationFollowsTheUsersSetting)
{
    auto user = makeUser();
    std::vector<bool> answers;
    auto answer = [&](bool ok) { answers.push_back(ok); };

    AlertController::confirmDelete(nullptr, false, nullptr, answer);
    AlertController::confirmDelete(user.get(), false, nullptr, answer);
    EXPECT_EQ(answers, (std::vector { true, true }));
    EXPECT_FALSE(alert()) << "a user who never set the prompt is not asked";

    // Forced, so it asks even though there is no user whose setting could be read.
    AlertController::confirmDelete(nullptr, true, nullptr, answer);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), text("Delete"));
    EXPECT_EQ(alert()->message(), text("DeleteDataDescription"));
    tap(text("Cancel"));

    // The setting is stored as the string "true", not as a boolean, and still has to count as set.
    // The answers then read true and true unasked, false from Cancel and true from OK.
    user->settings().setValue(platform::Value(std::string("true")), "requiresDeletePrompt");
    AlertController::confirmDelete(user.get(), false, nullptr, answer);
    tap(text("OK"));
    EXPECT_EQ(answers, (std::vector { true, true, false, true }));
}

// The third argument is the failure text. When it is missing the success text is posted as a
// notification, and when it is present an alert shows it in place of the success text.
TEST_F(Alerts, NotifyPostsSuccessesAndShowsFailures)
{
    AlertController::notify("Saved", "All done", std::nullopt, m_root.get());
    EXPECT_FALSE(alert()) << "a success never shows an alert";
    ASSERT_EQ(m_notifications.added.size(), 1u);
    auto& posted = m_notifications.added[0];
    EXPECT_EQ(posted.title, "Saved");
    EXPECT_EQ(posted.body, "All done");
    // An identifier is the prefix, a dot and the posting time in seconds, so notifications posted
    // at different times can be removed one by one.
    auto prefix = AlertController::notificationIdentifierPrefix() + ".";
    EXPECT_TRUE(posted.identifier.starts_with(prefix)) << posted.identifier;
    auto time = posted.identifier.substr(prefix.size());
    EXPECT_NE(time.find('.'), std::string::npos);
    // The comparison is exact: the clock must stand still between posting and here, and the
    // printed digits must read back as the same number.
    EXPECT_EQ(std::stod(time), platform::Date::now().timeIntervalSinceReferenceDate());

    // Brackets the removal between 3.9 and 4.1 seconds after posting. It then covers both the
    // delivered and the pending list, whichever the notification is on.
    m_clock.advance(std::chrono::milliseconds(3900));
    EXPECT_TRUE(m_notifications.removedDelivered.empty());
    m_clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(m_notifications.removedDelivered, std::vector { posted.identifier });
    EXPECT_EQ(m_notifications.removedPending, std::vector { posted.identifier });

    AlertController::notify("Export", "fine", "disk full", nullptr);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "disk full");
    EXPECT_EQ(m_notifications.added.size(), 1u);

    // With no screen for an alert the failure is posted instead of being lost, and a missing title
    // is replaced by a fixed one.
    m_screen.reset();
    AlertController::notify(std::nullopt, "fine", "disk full", nullptr);
    ASSERT_EQ(m_notifications.added.size(), 2u);
    EXPECT_EQ(m_notifications.added[1].title, "Viduv Vidazi");
    EXPECT_EQ(m_notifications.added[1].body, "disk full");
}

TEST_F(Alerts, ANotificationKeptOnTheListIsNeverRemoved)
{
    // The third argument replaces the usual identifier prefix and the last one turns the timed
    // removal off. Ten seconds is well past the four or so after which a notification is otherwise
    // removed.
    AlertController::postLocalNotification("T", "B", "org.example.downloads", false);
    m_clock.advance(std::chrono::seconds(10));
    ASSERT_EQ(m_notifications.added.size(), 1u);
    auto& identifier = m_notifications.added[0].identifier;
    EXPECT_TRUE(identifier.starts_with("org.example.downloads."));
    EXPECT_EQ(std::ranges::count(m_notifications.removedDelivered, identifier), 0);
}

TEST_F(Alerts, TheUsersPromptsAreTheAppsAlerts)
{
    // Makes the shared services the current UserPrompter, which is global state. It is undone by
    // uninstall() at the end so that it does not reach into other tests.
    AlertServices::shared().install();
    auto* prompter = UserPrompter::current();
    ASSERT_EQ(prompter, &AlertServices::shared());
    std::vector<std::string> answers;
    // The result tells whether the question could be shown, and the answer itself comes later
    // through the handler.
    EXPECT_TRUE(prompter->askForText(nullptr, { "Rename", "New name", "Ann", false, true },
        [&](std::optional<std::string> text) { answers.push_back(text.value_or("<cancelled>")); }));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->textFields().at(0)->text(), "Ann");
    tap(text("OK"));
    EXPECT_TRUE(prompter->confirm(nullptr, "Log out?", "", [&](bool ok) { answers.push_back(ok ? "yes" : "no"); }));
    m_screen->pressKey("\x1b");
    auto progress = AlertServices::shared().showProgress("Loading", nullptr, {});
    ASSERT_TRUE(progress);
    progress->setMessage("40 %");
    EXPECT_EQ(alert()->message(), "40 %");
    progress->dismiss(false);
    EXPECT_FALSE(alert());

    m_screen.reset();
    // Here the false result is the only sign that nobody was asked. The handler is not run, unlike
    // AlertController::confirm, which answers false in the same situation, so a caller must check
    // the result.
    EXPECT_FALSE(prompter->confirm(nullptr, "T", "M", [&](bool) { answers.push_back("never"); }));
    EXPECT_FALSE(AlertServices::shared().showProgress("Loading", nullptr, {}));
    AlertServices::shared().uninstall();
    EXPECT_EQ(UserPrompter::current(), nullptr);
    EXPECT_EQ(answers, (std::vector<std::string> { "Ann", "no" }));
}

} // namespace
} // namespace vu::test
