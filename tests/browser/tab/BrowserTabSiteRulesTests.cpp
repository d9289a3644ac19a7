// The tab with the user's real site rules and modules: scripts, styles, dark mode, hidden elements,
// saved logins and autorun modules on loopback pages (WebKitGTK), and the find bar where the
// engine has no find interaction of its own (headless).
#include "browser/tab/BrowserTabTestSupport.h"

#include "app/AppTabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/runloop/ManualClock.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/HideElementsManager.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModulesManager.h"
#include "screens/siterules/PageSearchViewController.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "support/Awaited.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/AlertServices.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace vu::test {

namespace {

// The site rules as the app answers them, with a search history of its own (the history is
// another subsystem's).
class SiteRulesServices final : public AppTabServices {
public:
    // Terms in the order they were recorded. The tests seed it directly to give the find bar a
    // history, and read its size and last entry to see what was recorded.
    std::vector<std::string> terms;
    void addSearchTerm(User&, const std::string& term) override { terms.push_back(term); }
    // An empty history answers nothing at all rather than an empty string, because back() on an
    // empty vector is undefined.
    std::optional<std::string> latestSearchTerm(User&) override
    {
        return terms.empty() ? std::nullopt : std::optional(terms.back());
    }
};

// The current services are held as a plain pointer, so declare this scope after the services
// object. Locals are destroyed in reverse order, which sets the pointer back to null before the
// object it points to goes away.
class ServicesScope {
public:
    explicit ServicesScope(TabServices& services) { TabServices::setCurrent(&services); }
    ~ServicesScope() { TabServices::setCurrent(nullptr); }
};

// The app's alerts (the password question among them) for one test.
class SiteRulesAlertsScope {
public:
    SiteRulesAlertsScope() { AlertServices::shared().install(); }
    ~SiteRulesAlertsScope() { AlertServices::shared().uninstall(); }
};

// The recorder is a member, so it exists before the constructor body hands out its address and is
// still alive when the destructor body takes that address back. Tests read and clear
// recorder.added.
class SiteRulesNotificationsScope {
public:
    SiteRulesNotificationsScope() { platform::UserNotificationCenter::setCurrent(&recorder); }
    ~SiteRulesNotificationsScope() { platform::UserNotificationCenter::setCurrent(nullptr); }
    platform::UserNotificationRecorder recorder;
};

// Keeps the order of the scripts and compares from the first character. The opening parenthesis in
// a prefix matters: "selectKeyword(" matches neither "selectKeywords(" nor "unselectKeywords()".
std::vector<std::string> scriptsStarting(const std::vector<std::string>& scripts, std::string_view prefix)
{
    std::vector<std::string> found;
    for (auto& script : scripts) {
        if (script.starts_with(prefix))
            found.push_back(script);
    }
    return found;
}

} // namespace

// Works on the text of the scripts the tab sends, since the headless engine records them in
// m_scripts instead of running them. One bar is taken through opening, searching, stepping,
// clearing and closing, then a private tab is checked against the same history.
TEST_P(BrowserTabTest, TheFindBarSearchesThroughThePageScriptWhereTheEngineCannot)
{
    if (!isHeadless())
        GTEST_SKIP() << "the engine finds by itself";
    SiteRulesServices services;
    ServicesScope scope(services);
    // Seeded before the bar opens, because the bar takes the latest term as its starting text.
    services.terms = { "earlier" };
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver driver(root);
    // The presenter has to be in place before the find starts: the bar is presented from it, and
    // the driver looks for screens above the same root.
    m_controller->presenter = root.get();
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    // Drops what the page load itself ran, so that index 0 below is the first script the find bar
    // sends.
    m_scripts.clear();

    tab->startFindInPage(nullptr);
    // Lets the presentation finish. Only then is the bar the current screen.
    driver.settle();
    auto* bar = dynamic_cast<PageSearchViewController*>(&driver.currentScreen());
    ASSERT_TRUE(bar) << "the find bar shows";
    for (auto* button : { bar->prevButton(), bar->nextButton() })
        EXPECT_TRUE(button && button->currentImage()) << "the previous and next buttons show their arrows";
    ASSERT_FALSE(m_scripts.empty());
    // The definition has to arrive before the first selectKeywords call, or the page would have no
    // such function to call.
    EXPECT_NE(m_scripts[0].find("window.selectKeywords"), std::string::npos) << "the page gets the script first";
    EXPECT_EQ(bar->searchField()->text(), "earlier");
    // Comparing the whole list also shows that the prefilled term was searched exactly once.
    EXPECT_EQ(scriptsStarting(m_scripts, "selectKeywords("), std::vector<std::string> { "selectKeywords(\"earlier\")" });
    EXPECT_EQ(services.terms.size(), 1u) << "the prefilled term is searched, not recorded again";

    bar->searchField()->setText("say \"hi\" \\ now");
    bar->textFieldShouldReturn(*bar->searchField());
    driver.settle();
    EXPECT_EQ(scriptsStarting(m_scripts, "selectKeywords(").back(), "selectKeywords(\"say hi \\\\ now\")");
    EXPECT_EQ(services.terms.back(), "say hi \\ now");
    // The next and previous steps each send one selectKeyword call, which makes the two counted
    // below. Clearing comes last, so its unselectKeywords() is the final script.
    bar->nextAction();
    bar->prevAction();
    bar->clearAction();
    driver.settle();
    EXPECT_EQ(m_scripts.back(), "unselectKeywords()");
    EXPECT_EQ(scriptsStarting(m_scripts, "selectKeyword(").size(), 2u);
    bar->searchField()->setText("");
    bar->textFieldShouldReturn(*bar->searchField());
    EXPECT_EQ(services.terms.size(), 2u) << "an empty field searches nothing";
    bar->dismiss(false);
    driver.settle();
    EXPECT_EQ(m_scripts.back(), "unselectKeywords()") << "closing takes the marks away";

    // The history now has a latest term, so an empty field here shows that a private tab does not
    // prefill from it. The last recorded term staying the same shows that it does not write to it
    // either.
    auto privateTab = makeTab({ .isPrivate = true });
    ASSERT_TRUE(loadAndWait(*privateTab, "/page", "Page"));
    privateTab->startFindInPage(nullptr);
    driver.settle();
    auto* privateBar = dynamic_cast<PageSearchViewController*>(&driver.currentScreen());
    ASSERT_TRUE(privateBar);
    EXPECT_EQ(privateBar->searchField()->text(), "");
    privateBar->searchField()->setText("secret");
    privateBar->textFieldShouldReturn(*privateBar->searchField());
    EXPECT_EQ(services.terms.back(), "say hi \\ now") << "a private tab records nothing";
}

// Sets up a script rule, a style rule and a hidden element before the tab exists, then reads their
// effects back from the live page. The texts are full of quotes, backslashes and line breaks
// because they have to survive being carried into the page.
TEST_P(BrowserTabTest, ScriptsStylesAndDarkModeRunInThePageAfterItLoads)
{
    if (isHeadless())
        GTEST_SKIP() << "needs the page's own scripts";
    SiteRulesServices services;
    ServicesScope scope(services);
    m_server->server().Get("/styled", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Styled</title></head><body><p id='p'>Text</p><div>one</div>"
                             "<div id='ad'>two</div></body></html>",
            "text/html");
    });
    auto& scripts = user().scripts();
    scripts.appendItem({ { "filter", "*://127.0.0.1/*" }, { "enabled", true }, { "type", 0 },
        { "script", "window.ruleText = 'it\\'s \"quoted\" \\\\ \\n done';" } });
    // An entry of type 1 carries a style sheet. It mixes a bare line feed with a carriage return
    // and line feed pair, and has an escaped quote and backslash inside a CSS string. The colour
    // in the second rule shows that the sheet was still read after those.
    scripts.appendItem({ { "filter", "*://127.0.0.1/*" }, { "enabled", true }, { "type", 1 },
        { "css", "#p::after { content: \"a\\\"b\\\\c\"; }\n#p {\r\n color: rgb(1, 2, 3); }" } });
    auto page = *platform::URL::create(url("/styled"));
    // The path counts elements of the same type only, so the paragraph is not counted and the
    // second div is the one with the id "ad".
    user().hideElements().addHiddenElement(page, "html > body:nth-of-type(1) > div:nth-of-type(2)", HideElementType::page);

    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/styled", "Styled"));
    // Evaluates in the client's content world, where the window variable set by the rule's script
    // can be seen. A failed evaluation gives an empty value instead of ending the test, so the
    // function can be polled.
    auto value = [&](const std::string& script) {
        Awaited<platform::Expected<platform::Value>> result;
        tab->evaluateJavaScript(script, std::nullopt, platform::ContentWorld::defaultClient(), result.receiver());
        EXPECT_TRUE(result.wait());
        return result && *result ? **result : platform::Value();
    };
    // The rules run after the load, so the title alone does not mean they are done. The "|| ''"
    // turns a variable not yet set into an empty string, which keeps the polling going.
    ASSERT_TRUE(runUntil([&] { return value("window.ruleText || ''") != platform::Value(""); }));
    EXPECT_EQ(value("window.ruleText"), platform::Value("it's \"quoted\" \\ \n done"));
    // The computed value is serialised as a CSS string again, so the surrounding quotes and the
    // escapes are part of what is expected.
    EXPECT_EQ(value("getComputedStyle(document.getElementById('p'), '::after').content"), platform::Value("\"a\\\"b\\\\c\""));
    EXPECT_EQ(value("getComputedStyle(document.getElementById('p')).color"), platform::Value("rgb(1, 2, 3)"));
    EXPECT_TRUE(runUntil([&] { return value("getComputedStyle(document.getElementById('ad')).display") == platform::Value("none"); }))
        << "the hidden element's path";

    // The page is already loaded, so changing the setting is followed by an explicit
    // applyDarkMode. The same call adds the style element or removes it, depending on the setting
    // at that moment.
    settings().setValue(platform::Value(true), "darkMode");
    tab->applyDarkMode();
    tab->applyDarkMode();
    EXPECT_TRUE(runUntil([&] { return value("document.querySelectorAll('#viduv_darkmode').length") == platform::Value(1); }))
        << "running the dark mode twice keeps one style element";
    settings().setValue(platform::Value(false), "darkMode");
    tab->applyDarkMode();
    EXPECT_TRUE(runUntil([&] { return value("document.querySelectorAll('#viduv_darkmode').length") == platform::Value(0); }));
}

// Saves a login from what was typed into the page, then fills a second tab that holds both the
// saved login and another one for the frame.
TEST_P(BrowserTabTest, ALoginIsSavedAndFilledAlsoInAFrame)
{
    if (isHeadless())
        GTEST_SKIP() << "needs the page scripts of forms";
    SiteRulesServices services;
    ServicesScope scope(services);
    m_server->server().Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Login</title></head><body><form action='/in'><input name='user' id='user'>"
                             "<input type='password' name='pw' id='pw'></form><iframe src='/inner'></iframe></body></html>",
            "text/html");
    });
    m_server->server().Get("/inner", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body><form action='/frame'><input type='email' name='email' id='email'>"
                             "<input type='password' name='secret' id='secret'></form></body></html>",
            "text/html");
    });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/login", "Login"));
    // The title of the outer page can arrive before the frame has its document. The frame comes
    // from the same origin, so its contentDocument can be read, and the double negation makes the
    // answer a plain boolean.
    auto frameReady = "(function () { var f = document.querySelector('iframe'); return !!(f && f.contentDocument && "
                      "f.contentDocument.getElementById('secret')); })()";
    // A failed evaluation becomes an empty value, which is not true, so the loop simply tries
    // again.
    ASSERT_TRUE(runUntil([&] { return evaluate(*tab, frameReady).value_or(platform::Value()) == platform::Value(true); }));
    // The trailing true gives the script a result, so the assertion can tell that it ran. The
    // password contains a double quote to check that it survives both saving and filling.
    ASSERT_TRUE(evaluate(*tab, "document.getElementById('user').value = 'ann'; document.getElementById('pw').value = 'p\"w'; true"));
    // The page answers later, so the saved login is waited for through the number of forms.
    user().forms().requestFormData(*tab);
    auto& forms = user().forms();
    ASSERT_TRUE(runUntil([&] { return forms.count() >= 1; }));
    // Looks the login up by the pattern derived from the page's address, falling back to the first
    // entry if that pattern is not found.
    auto saved = *forms.item(forms.indexOfFilter(FormsManager::loginPattern(*platform::URL::create(url("/login")))).value_or(0));
    EXPECT_EQ(saved["name"], platform::Value("ann"));
    EXPECT_EQ(saved["password"], platform::Value("p\"w"));

    // The frame gets a login under its own address, with values that differ from the outer page's,
    // so a mix-up between the two would show.
    forms.appendItem({ { "filter", url("/inner") }, { "title", "Frame" }, { "name", "frame@x" }, { "password", "inner" } });
    // A new tab starts with empty fields, so whatever is found in them was filled and not typed
    // above.
    auto fresh = makeTab();
    ASSERT_TRUE(loadAndWait(*fresh, "/login", "Login"));
    ASSERT_TRUE(runUntil([&] { return evaluate(*fresh, frameReady).value_or(platform::Value()) == platform::Value(true); }));
    // One call serves both documents. The outer fields get the login saved above, the frame gets
    // the one for its own address.
    forms.fillForm(*fresh, nullptr, true);
    EXPECT_TRUE(runUntil([&] { return evaluate(*fresh, "document.getElementById('pw').value") == platform::Value("p\"w"); }));
    EXPECT_EQ(evaluate(*fresh, "document.getElementById('user').value"), platform::Value("ann"));
    EXPECT_TRUE(runUntil([&] {
        return evaluate(*fresh, "document.querySelector('iframe').contentDocument.getElementById('secret').value")
            == platform::Value("inner");
    })) << "the frame's own login";
}

// With "authenticate before filling" on, the first fill asks for the app password and fills only
// once it was given; for five minutes after that fills ask nothing, and later they ask again.
TEST_P(BrowserTabTest, FillingALoginAsksForThePasswordAtMostOnceInFiveMinutes)
{
    // Time stands still except where the test advances it, so the five minutes are measured
    // exactly and without waiting.
    auto& clock = manualClock();
    SiteRulesServices services;
    ServicesScope scope(services);
    SiteRulesAlertsScope alerts;
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver driver(root);
    m_server->server().Get("/signin", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Sign in</title></head><body><form action='/in'><input name='user' id='user'>"
                             "<input type='password' name='pw' id='pw'></form></body></html>",
            "text/html");
    });
    // The question needs these three together: a password to compare with, the app password as the
    // chosen method, and the setting that asks before filling.
    user().setLoginPassword("secret");
    user().setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
    settings().setValue(platform::Value(true), "filloutFormsAuthentication");
    auto& forms = user().forms();
    forms.appendItem({ { "filter", url("/signin") }, { "title", "Sign in" }, { "name", "ann" }, { "password", "pw1" } });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/signin", "Sign in"));
    m_scripts.clear();

    // Whether the page got the login since the last look (the headless engine runs no page
    // script: there the call itself is what the page gets).
    auto expectFilled = [&](bool expected, const char* what) {
        // The same checks run for many steps, so the step's description is attached to a failure
        // inside them.
        SCOPED_TRACE(what);
        if (isHeadless()) {
            // The scripts are cleared after each look, so the count covers this step only: one
            // call when a fill is expected, none otherwise.
            EXPECT_EQ(scriptsStarting(m_scripts, "return setFormData(").size(), expected ? 1u : 0u);
            m_scripts.clear();
            return;
        }
        // A fill reaches the page asynchronously, so an expected one is polled for, while the
        // empty field is read once after the driver has settled.
        auto password = [&] { return evaluate(*tab, "document.getElementById('pw').value"); };
        if (expected)
            EXPECT_TRUE(runUntil([&] { return password() == platform::Value("pw1"); }));
        else
            EXPECT_EQ(password(), platform::Value(""));
        // Empties the field again, so the next look cannot mistake an earlier fill for a new one.
        ASSERT_TRUE(evaluate(*tab, "document.getElementById('pw').value = ''; true"));
    };
    // The false marks a fill the person asked for, not one after a load. The root is where the
    // question is shown, and settling brings it up before the caller looks.
    auto fill = [&] {
        forms.fillForm(*tab, root.get(), false);
        driver.settle();
    };
    auto asksForPassword = [&] {
        auto* alert = driver.alert();
        // Title and field count together identify the password question, so another alert would
        // not pass for it.
        return alert && alert->title() == localizedString("Password") && alert->textFields().size() == 1;
    };

    fill();
    ASSERT_TRUE(asksForPassword()) << "the first fill asks";
    driver.chooseAlertAction(localizedString("Cancel"));
    expectFilled(false, "a cancelled question fills nothing");

    // The clock has not moved since the cancel, so being asked again shows that a cancelled
    // question does not start the five minutes.
    fill();
    ASSERT_TRUE(asksForPassword()) << "and the next one asks again";
    driver.typeText(*driver.alert()->textFields()[0], "secret");
    driver.chooseAlertAction(localizedString("OK"));
    expectFilled(true, "the right password fills");

    // Counted from the right answer, 300 seconds is still inside the period: the limit itself
    // belongs to it.
    clock.advance(std::chrono::seconds(300));
    fill();
    ASSERT_FALSE(asksForPassword()) << "five minutes later nothing is asked";
    expectFilled(true, "and the page is filled at once");

    // This is 301 seconds after the answer but only one second after the last fill. Being asked
    // again shows that a fill without a question does not extend the period.
    clock.advance(std::chrono::seconds(1));
    fill();
    ASSERT_TRUE(asksForPassword()) << "a moment later it asks again";
    expectFilled(false, "not before the answer");
    driver.typeText(*driver.alert()->textFields()[0], "secret");
    driver.chooseAlertAction(localizedString("OK"));
    expectFilled(true, "after the answer");

    // A tab closed while the question is open gets nothing when it is answered.
    clock.advance(std::chrono::seconds(301));
    // The last answer came at 301 seconds and the clock now stands at 602, which is again one
    // second past the period, so this tab's fill has to ask.
    auto closing = makeTab();
    ASSERT_TRUE(loadAndWait(*closing, "/signin", "Sign in"));
    forms.fillForm(*closing, root.get(), false);
    driver.settle();
    ASSERT_TRUE(asksForPassword());
    closing->tearDown();
    // The fixture's list holds the tab as well, so it must leave the list before the local pointer
    // is reset, while that pointer can still be used to find it.
    std::erase(m_tabs, closing);
    std::weak_ptr<BrowserTabView> gone = closing;
    closing.reset();
    // With both references gone the tab must be destroyed even though the question is still open,
    // so the waiting fill may not keep it alive.
    ASSERT_TRUE(gone.expired());
    driver.typeText(*driver.alert()->textFields()[0], "secret");
    driver.chooseAlertAction(localizedString("OK"));
    // Even with the right password, the answer ends quietly: the question is gone and no other
    // alert takes its place.
    EXPECT_FALSE(driver.alert());
}

// Saving and filling say how they went: the login saved from the page's answer, the notice of
// success or failure, what the page's fill function is handed, and silence for the fill after a
// load. (The page side of both runs in the real engine above.)
TEST_P(BrowserTabTest, SavingAndFillingALoginSayHowTheyWent)
{
    // The responder below plays the part of the page, which only the headless engine allows. The
    // cast of the engine relies on this check too.
    if (!isHeadless())
        GTEST_SKIP() << "the page's answers are the test's own here";
    SiteRulesServices services;
    ServicesScope scope(services);
    SiteRulesNotificationsScope notifications;
    // Collects each fill request in order and is never cleared, so the sizes checked further down
    // are running totals.
    std::vector<platform::HeadlessWebViewBackend::JavaScriptRequest> fills;
    // Nothing: the page's script fails.
    std::optional<platform::Value> formData;
    platform::Value fillAnswer;
    // Captures the locals by reference, so each step changes the page's answer by assigning
    // formData or fillAnswer before it acts.
    std::static_pointer_cast<platform::HeadlessWebEngine>(m_engine)->setScriptResponder(
        [&](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
            -> platform::Expected<platform::Value> {
            if (request.source == "getFormData()") {
                if (!formData)
                    return platform::unexpectedError("test", 3, "script error");
                return *formData;
            }
            // Fill requests are recorded and then answered with fillAnswer, as is any other script
            // the tab runs.
            if (request.source.starts_with("return setFormData("))
                fills.push_back(request);
            return fillAnswer;
        });
    // Hands over the notices and empties the recorder, so each check sees only what was said since
    // the last one.
    auto notices = [&] {
        std::vector<std::string> said;
        for (auto& notice : notifications.recorder.added)
            said.push_back(notice.title + ": " + notice.body);
        notifications.recorder.added.clear();
        return said;
    };
    auto notice = [](const char* title, const char* body) { return localizedString(title) + ": " + localizedString(body); };
    auto& forms = user().forms();
    auto tab = makeTab();
    // Nothing has been loaded yet, so there is no address to find a login for. The notice is there
    // as soon as the call returns, with no wait.
    forms.fillForm(*tab, nullptr, false);
    EXPECT_EQ(notices(), std::vector<std::string> { notice("FillForm", "FillFormNoSavedForm") }) << "a tab without a page";
    ASSERT_TRUE(loadAndWait(*tab, "/page?from=start", "Page"));

    // Two ways to fail: the script ends in an error, or it answers with text where a list of
    // fields is expected. Both give the same notice and leave the store empty.
    for (auto answer : { std::optional<platform::Value>(), std::optional<platform::Value>("no forms here") }) {
        formData = answer;
        forms.requestFormData(*tab);
        ASSERT_TRUE(runUntil([&] { return !notifications.recorder.added.empty(); }));
        EXPECT_EQ(notices(), std::vector<std::string> { notice("SaveForm", "SaveFormFailure") });
        EXPECT_EQ(forms.count(), 0);
    }

    auto input = [](std::string name, std::string type, std::string value) {
        return platform::Dictionary { { "name", std::move(name) }, { "type", std::move(type) }, { "value", std::move(value) } };
    };
    // The page's script answers one entry per field.
    auto entry = [](platform::Dictionary field) {
        // Each field comes with its own copy of the form, so saving has to put one login together
        // from several entries.
        return platform::Dictionary { { "form", platform::Array { platform::Dictionary { { "action", "/in?next=1" } } } },
            { "input", platform::Array { std::move(field) } } };
    };
    // The email field supplies the name and the password field the password, though they arrive in
    // separate entries.
    formData = platform::Array { entry(input("email", "email", "ann@x")), entry(input("pw", "password", "secret")) };
    forms.requestFormData(*tab);
    ASSERT_TRUE(runUntil([&] { return !notifications.recorder.added.empty(); }));
    EXPECT_EQ(notices(), std::vector<std::string> { notice("SaveForm", "SaveFormSuccess") });
    ASSERT_EQ(forms.count(), 1);
    // The address was /page?from=start. The filter drops the query and ends in a star, while the
    // form's action keeps its own query. The attrname entry remembers which field the name came
    // from.
    EXPECT_EQ(*forms.item(0), (platform::Dictionary { { "filter", url("/page") + "*" }, { "title", "Page" }, { "name", "ann@x" },
                                  { "password", "secret" }, { "action", "/in?next=1" }, { "attrname", "email" } }));

    // The same page with another query is filled from it.
    ASSERT_TRUE(loadAndWait(*tab, "/page?from=elsewhere", "Page"));
    fillAnswer = platform::Value(true);
    forms.fillForm(*tab, nullptr, false);
    ASSERT_TRUE(runUntil([&] { return !fills.empty(); }));
    // Runs what is still queued, so a notice that was on its way would have arrived before the
    // check that there is none.
    platform::RunLoop::main().runUntilIdle();
    // The stored action "/in?next=1" is passed as "/in?", without the query's content. The saved
    // attrname travels as customid, next to the general list of ids for text fields.
    EXPECT_EQ(fills[0].arguments, (platform::Dictionary { { "name", "ann@x" }, { "pwd", "secret" }, { "action", "/in?" },
                                      { "ids", platform::Array(FormsManager::textIds().begin(), FormsManager::textIds().end()) },
                                      { "customid", "email" } }));
    EXPECT_TRUE(notices().empty()) << "a fill that worked says nothing";

    // The page now says that it could not fill, which a fill asked for by hand must report.
    fillAnswer = platform::Value(false);
    forms.fillForm(*tab, nullptr, false);
    ASSERT_TRUE(runUntil([&] { return !notifications.recorder.added.empty(); }));
    EXPECT_EQ(notices(), std::vector<std::string> { notice("FillForm", "FillFormFailure") });
    // The answer is still false, but true as the last argument marks the fill after a load, which
    // keeps quiet. It is the third request, after the one that worked and the one that failed.
    forms.fillForm(*tab, nullptr, true);
    ASSERT_TRUE(runUntil([&] { return fills.size() == 3; }));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(notices().empty()) << "the fill after a load says nothing";

    // The address /second does not match the filter ending in /page*, so no login applies. The
    // fill after a load says nothing, the one by hand says there is no saved form, and the total
    // stays at three.
    ASSERT_TRUE(loadAndWait(*tab, "/second", "Second"));
    forms.fillForm(*tab, nullptr, true);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(notices().empty());
    forms.fillForm(*tab, nullptr, false);
    EXPECT_EQ(notices(), std::vector<std::string> { notice("FillForm", "FillFormNoSavedForm") });
    EXPECT_EQ(fills.size(), 3u) << "a page without a saved login gets nothing";
}

// A module limited to its domains runs on the pages of those hosts and on no other.
TEST_P(BrowserTabTest, AnAutorunModuleRunsOnlyOnTheHostsItNames)
{
    SiteRulesServices services;
    ServicesScope scope(services);
    auto& modules = user().modules();
    auto install = [&](const std::string& id, const std::string& domains, const std::string& code) {
        // The lines between startconfig and endconfig describe the module and what follows is its
        // code. The run variable of type autorun is the switch that is turned on below.
        auto record = ModuleFile::parse("//startconfig\n//id=" + id + "\n//domains=" + domains
            + "\n//var=run;type=autorun\n//endconfig\n" + code);
        ASSERT_TRUE(record);
        auto index = modules.installModule(*record);
        ASSERT_TRUE(index);
        // These are copies: the settings are taken out, changed and put back into the module, and
        // nothing reaches the store until replaceModule is called.
        auto module = *modules.item(*index);
        auto settings = *module.at("settings").dictionary();
        settings.at("run").dictionary()->insert_or_assign("value", true);
        module.insert_or_assign("settings", std::move(settings));
        modules.replaceModule(*index, module);
    };
    // The one for other hosts comes first: by the time the second has run, the first would have.
    install("t.elsewhere", "*.other.example,localhost", "document.body.setAttribute('data-elsewhere', 'ran');");
    install("t.here", "other.example,127.0.0.1", "document.title = 'Ran here';");

    auto tab = makeTab();
    if (isHeadless()) {
        ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
        // Looks for the marker anywhere in a script, so it is found even where the module's code
        // is part of a longer text.
        auto ran = [&](std::string_view marker) {
            return std::ranges::any_of(m_scripts, [&](auto& script) { return script.find(marker) != std::string::npos; });
        };
        EXPECT_TRUE(ran("document.title = 'Ran here'"));
        EXPECT_FALSE(ran("data-elsewhere"));
        return;
    }
    // The module replaces the page's title, so the wait is for the new title and not for the
    // page's own.
    tab->load(webURL("/page"));
    ASSERT_TRUE(waitForTitle(*tab, "Ran here"));
    EXPECT_EQ(evaluate(*tab, "document.body.hasAttribute('data-elsewhere')"), platform::Value(false));
}

TEST_P(BrowserTabTest, AModuleStartedByHandRunsOnlyOnTheSitesItNames)
{
    if (!isHeadless())
        GTEST_SKIP() << "the scripts the tab runs are recorded headless";
    using Patterns = std::optional<std::vector<std::string>>;
    struct Case {
        bool onPage;
        // No list and an empty list are different: without a list the script runs on any page,
        // with an empty one it runs nowhere.
        Patterns patterns;
        bool runs;
    };
    const Case cases[] = {
        { true, std::nullopt, true },
        { true, Patterns { { "other.example", "127.0.0.1" } }, true },
        { true, Patterns { { "other.example" } }, false },
        { true, Patterns { std::vector<std::string> {} }, false },
        // A page without a host (here no page at all) runs only what names no site.
        { false, std::nullopt, true },
        { false, Patterns { { "*" } }, false },
    };
    auto onPage = makeTab();
    ASSERT_TRUE(loadAndWait(*onPage, "/page", "Page"));
    auto blank = makeTab();
    for (auto& test : cases) {
        // Both tabs record into the same list, so it is emptied before each case.
        m_scripts.clear();
        (test.onPage ? onPage : blank)->evaluateScriptIfHostMatches("document.title = 'Module'", test.patterns);
        platform::RunLoop::main().runUntilIdle();
        // Compares the whole text, so the script must arrive exactly as it was given.
        bool ran = std::ranges::count(m_scripts, "document.title = 'Module'") > 0;
        // In a failure message 99 stands for a case without a list, which would otherwise look
        // like an empty one.
        EXPECT_EQ(ran, test.runs) << test.onPage << " " << (test.patterns ? test.patterns->size() : 99);
    }
}

// A module offered by a link comes over https, says what it is before it is installed, and once
// the person agrees it is in the user's modules; a server whose certificate is not trusted gives
// nothing to install.
TEST_P(BrowserTabTest, AModuleLinkFetchesTheFileAsksAndInstallsIt)
{
    SiteRulesServices services;
    ServicesScope scope(services);
    SiteRulesNotificationsScope notifications;
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver driver(root);
    // The question and the failure are both alerts, and the driver finds them only if they are
    // presented from this root.
    m_controller->presenter = root.get();

    // The fetched file lands in the app's temporary folder.
    StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
    TestCertificates kit(m_root / "certificates");
    // The system trusts the test authority, as it trusts the authorities of public servers.
    ScopedEnvironment environment;
    // OpenSSL reads its default authorities from the file this variable names, so it has to be set
    // before anything is fetched.
    environment.set("SSL_CERT_FILE", kit.caFile.string());
    // Declared ahead of the servers because their handlers refer to it by reference and must not
    // outlive it.
    auto moduleText = "//startconfig\n//id=t.greeter\n//title=Greeter\n//description=Greets you\n//domains=*.example.org\n"
                      "//endconfig\nwindow.greeted = true;";
    auto serve = [&](TestHTTPServer& server) {
        server.server().Get("/modules/Greeter.vantumodule", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(moduleText, "application/octet-stream");
        });
        server.start();
    };
    TestHTTPServer trusted(kit.serverCertificateFile, kit.serverKeyFile);
    serve(trusted);
    // Same file and same path, but its certificate signs itself instead of coming from the test
    // authority, so trust is the only difference between the two servers.
    TestHTTPServer untrusted(kit.selfSignedCertificateFile, kit.selfSignedKeyFile);
    serve(untrusted);
    auto link = [](const TestHTTPServer& server) {
        // The port is known once the server has started, so links are made only after serve has
        // run.
        return "vantumodules://127.0.0.1:" + std::to_string(server.port()) + "/modules/Greeter.vantumodule";
    };
    // The page is asked for again after the test's servers have gone (the engine reloads it as
    // the tab ends): it names them by value.
    m_server->server().Get("/offer", [trustedLink = link(trusted), untrustedLink = link(untrusted)](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Offer</title></head><body><a id='trusted' href='" + trustedLink
                + "'>Greeter</a><a id='untrusted' href='" + untrustedLink + "'>Greeter</a></body></html>",
            "text/html");
    });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/offer", "Offer"));
    // The headless engine has no page to click in, so it is handed the address directly, while the
    // real one clicks the link with the given id. Either way the result is true once an alert is
    // up, whether it is the question or a failure.
    auto follow = [&](const std::string& id, const std::string& address) {
        if (isHeadless())
            static_cast<platform::HeadlessWebViewBackend&>(tab->webView()->backend())
                .activateLink(platform::URLRequest(*platform::URL::create(address)));
        else
            tab->webView()->evaluateJavaScript("document.getElementById('" + id + "').click()", std::nullopt,
                platform::ContentWorld::page());
        return runUntil([&] {
            driver.settle();
            return driver.alert() != nullptr;
        });
    };
    auto& modules = user().modules();
    // Looks in the store anew on each call, so it can be asked before and after every step.
    auto installed = [&] { return modules.indexOfModule("t.greeter"); };

    ASSERT_TRUE(follow("untrusted", link(untrusted)));
    EXPECT_EQ(driver.alert()->message(), localizedString("ImportFailed")) << "a server not trusted gives nothing";
    driver.chooseAlertAction(localizedString("OK"));
    EXPECT_FALSE(installed());

    ASSERT_TRUE(follow("trusted", link(trusted)));
    auto* question = driver.alert();
    EXPECT_EQ(question->title(), localizedString("Modules"));
    auto message = question->message().value_or("");
    // The question has to show where the file comes from and its name, then the title with the id,
    // the description and the sites the module runs on.
    for (auto part : { std::string("127.0.0.1\nGreeter.vantumodule"), std::string("Greeter\nt.greeter"), std::string("Greets you"),
             localizedFormat("ModuleRunsOn", "*.example.org") })
        EXPECT_NE(message.find(part), std::string::npos) << "the question names " << part << ":\n" << message;
    driver.chooseAlertAction(localizedString("Cancel"));
    EXPECT_FALSE(installed()) << "cancelling installs nothing";
    EXPECT_TRUE(notifications.recorder.added.empty());
    EXPECT_EQ(tab->webView()->url()->absoluteString(), url("/offer")) << "the page stays";

    // Following the link again brings a new question, so an earlier cancel does not rule the
    // module out.
    ASSERT_TRUE(follow("trusted", link(trusted)));
    driver.chooseAlertAction(localizedString("OK"));
    auto index = installed();
    ASSERT_TRUE(index) << "agreeing installs it";
    auto record = *modules.item(*index);
    // The code begins right after the endconfig marker, so the line break that ends that line
    // belongs to it.
    EXPECT_EQ(record.at("code"), platform::Value("\nwindow.greeted = true;"));
    ASSERT_EQ(notifications.recorder.added.size(), 1u);
    EXPECT_EQ(notifications.recorder.added[0].body, localizedString("ImportSuccessful"));
    // Writes out changes that are still pending. Without it the file read next might not have the
    // module yet.
    user().flushStores();
    auto stored = platform::readPropertyListFile(*user().folder() / "modulesettings.plist");
    ASSERT_TRUE(stored && stored->array());
    EXPECT_TRUE(std::ranges::any_of(*stored->array(), [](auto& module) {
        // An entry that is no dictionary, or has no id, counts as no match instead of being read
        // through a null pointer.
        auto* id = module.dictionary() ? platform::find(*module.dictionary(), "id") : nullptr;
        return id && *id == platform::Value("t.greeter");
    })) << "the module is in the user's file";
}

// Follows a request all the way round: the module's code calls getRequest, the server answers, and
// the answer is passed to the function the module named. The result is left in the page for the
// test to read.
TEST_P(BrowserTabTest, AnAutorunModuleAsksTheServerAndGetsItsAnswerBack)
{
    if (isHeadless())
        GTEST_SKIP() << "needs the page's own scripts";
    SiteRulesServices services;
    ServicesScope scope(services);
    m_server->server().Get("/api", [](const httplib::Request&, httplib::Response& response) {
        // Quotes and a line break in the body check that the answer reaches the callback
        // unchanged.
        response.set_content("line \"one\"\nline two", "text/plain");
    });
    // The callback is given by name, so the module puts it on window where it can be found. It
    // writes the attribute before the title, so once the title is seen the attribute is complete.
    // The code reads the greeting setting as a plain variable.
    auto text = "//startconfig\n//id=t.autorun\n//var=run;type=autorun\n//var=greeting;type=string\n//endconfig\n"
                "window.moduleAnswer = function (status, body) {\n"
                "    document.body.setAttribute('data-answer', status + '|' + body + '|' + greeting);\n"
                "    document.title = 'Answered';\n"
                "};\n"
                "getRequest('"
        + url("/api") + "', 'moduleAnswer');";
    auto& modules = user().modules();
    auto index = *modules.installModule(*ModuleFile::parse(text));
    auto record = *modules.item(index);
    auto settings = *record.at("settings").dictionary();
    settings.at("run").dictionary()->insert_or_assign("value", true);
    // Holds both kinds of quote, so the value has to be escaped properly to become a variable in
    // the module's script.
    settings.at("greeting").dictionary()->insert_or_assign("value", "it's \"quoted\"");
    record.insert_or_assign("settings", std::move(settings));
    modules.replaceModule(index, record);

    auto tab = makeTab();
    tab->load(webURL("/page"));
    ASSERT_TRUE(waitForTitle(*tab, "Answered"));
    // Status, body and setting are joined with bars, so one comparison covers all three.
    EXPECT_EQ(evaluate(*tab, "document.body.getAttribute('data-answer')"), platform::Value("200|line \"one\"\nline two|it's \"quoted\""));
}

// Creates a PDF from a loaded page and reads the page's boxes straight from the bytes of the file.
TEST_P(BrowserTabTest, APDFOfThePageHasItsContentSixteenPointsInside)
{
    if (!isHeadless())
        GTEST_SKIP() << "reads the page boxes of the headless engine's PDF";
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    // Set before the PDF is created, since the page size depends on it. Here it gives a page of
    // 595 by 842 points.
    settings().setValue(platform::Value(1), "savePDFFormat");
    Awaited<std::optional<platform::Data>> pdf;
    tab->createPDF(pdf.receiver());
    ASSERT_TRUE(pdf.wait());
    ASSERT_TRUE(*pdf);
    std::string text((*pdf)->begin(), (*pdf)->end());
    // A box lists its left, bottom, right and top edges. With 16 points on each side the content
    // runs from 16 16 to 595 - 16 = 579 and 842 - 16 = 826.
    EXPECT_NE(text.find("/MediaBox [0 0 595 842] /ArtBox [16 16 579 826]"), std::string::npos) << text;
}

} // namespace vu::test
