// The tab with the user's real site rules and modules: scripts, styles, dark mode, hidden elements,
// saved logins and autorun modules on loopback pages (WebKitGTK), and the find bar where the
// engine has no find interaction of its own (headless).
#include "browser/tab/BrowserTabTestSupport.h"

#include "app/AppTabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "siterules/CustomScriptsManager.h"
#include "siterules/FormsManager.h"
#include "siterules/HideElementsManager.h"
#include "siterules/ModuleFile.h"
#include "siterules/ModulesManager.h"
#include "siterules/PageSearchViewController.h"
#include "support/Awaited.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace vu::test {

namespace {

// The site rules as the app answers them, with a search history of its own (the history is
// another subsystem's).
class SiteRulesServices final : public AppTabServices {
public:
    std::vector<std::string> terms;
    void addSearchTerm(User&, const std::string& term) override { terms.push_back(term); }
    std::optional<std::string> latestSearchTerm(User&) override
    {
        return terms.empty() ? std::nullopt : std::optional(terms.back());
    }
};

class ServicesScope {
public:
    explicit ServicesScope(TabServices& services) { TabServices::setCurrent(&services); }
    ~ServicesScope() { TabServices::setCurrent(nullptr); }
};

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

TEST_P(BrowserTabTest, TheFindBarSearchesThroughThePageScriptWhereTheEngineCannot)
{
    if (!isHeadless())
        GTEST_SKIP() << "the engine finds by itself";
    SiteRulesServices services;
    ServicesScope scope(services);
    services.terms = { "earlier" };
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver driver(root);
    m_controller->presenter = root.get();
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    m_scripts.clear();

    tab->startFindInPage(nullptr);
    driver.settle();
    auto* bar = dynamic_cast<PageSearchViewController*>(&driver.currentScreen());
    ASSERT_TRUE(bar) << "the find bar shows";
    for (auto* button : { bar->prevButton(), bar->nextButton() })
        EXPECT_TRUE(button && button->currentImage()) << "the previous and next buttons show their arrows";
    ASSERT_FALSE(m_scripts.empty());
    EXPECT_NE(m_scripts[0].find("window.selectKeywords"), std::string::npos) << "the page gets the script first";
    EXPECT_EQ(bar->searchField()->text(), "earlier");
    EXPECT_EQ(scriptsStarting(m_scripts, "selectKeywords("), std::vector<std::string> { "selectKeywords(\"earlier\")" });
    EXPECT_EQ(services.terms.size(), 1u) << "the prefilled term is searched, not recorded again";

    bar->searchField()->setText("say \"hi\" \\ now");
    bar->textFieldShouldReturn(*bar->searchField());
    driver.settle();
    EXPECT_EQ(scriptsStarting(m_scripts, "selectKeywords(").back(), "selectKeywords(\"say hi \\\\ now\")");
    EXPECT_EQ(services.terms.back(), "say hi \\ now");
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
    scripts.appendItem({ { "filter", "*://127.0.0.1/*" }, { "enabled", true }, { "type", 1 },
        { "css", "#p::after { content: \"a\\\"b\\\\c\"; }\n#p {\r\n color: rgb(1, 2, 3); }" } });
    auto page = *platform::URL::create(url("/styled"));
    user().hideElements().addHiddenElement(page, "html > body:nth-of-type(1) > div:nth-of-type(2)", HideElementType::page);

    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/styled", "Styled"));
    auto value = [&](const std::string& script) {
        Awaited<platform::Expected<platform::Value>> result;
        tab->evaluateJavaScript(script, std::nullopt, platform::ContentWorld::defaultClient(), result.receiver());
        EXPECT_TRUE(result.wait());
        return result && *result ? **result : platform::Value();
    };
    ASSERT_TRUE(runUntil([&] { return value("window.ruleText || ''") != platform::Value(""); }));
    EXPECT_EQ(value("window.ruleText"), platform::Value("it's \"quoted\" \\ \n done"));
    EXPECT_EQ(value("getComputedStyle(document.getElementById('p'), '::after').content"), platform::Value("\"a\\\"b\\\\c\""));
    EXPECT_EQ(value("getComputedStyle(document.getElementById('p')).color"), platform::Value("rgb(1, 2, 3)"));
    EXPECT_TRUE(runUntil([&] { return value("getComputedStyle(document.getElementById('ad')).display") == platform::Value("none"); }))
        << "the hidden element's path";

    settings().setValue(platform::Value(true), "darkMode");
    tab->applyDarkMode();
    tab->applyDarkMode();
    EXPECT_TRUE(runUntil([&] { return value("document.querySelectorAll('#viduv_darkmode').length") == platform::Value(1); }))
        << "running the dark mode twice keeps one style element";
    settings().setValue(platform::Value(false), "darkMode");
    tab->applyDarkMode();
    EXPECT_TRUE(runUntil([&] { return value("document.querySelectorAll('#viduv_darkmode').length") == platform::Value(0); }));
}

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
    auto frameReady = "(function () { var f = document.querySelector('iframe'); return !!(f && f.contentDocument && "
                      "f.contentDocument.getElementById('secret')); })()";
    ASSERT_TRUE(runUntil([&] { return evaluate(*tab, frameReady).value_or(platform::Value()) == platform::Value(true); }));
    ASSERT_TRUE(evaluate(*tab, "document.getElementById('user').value = 'ann'; document.getElementById('pw').value = 'p\"w'; true"));
    user().forms().requestFormData(*tab);
    auto& forms = user().forms();
    ASSERT_TRUE(runUntil([&] { return forms.count() >= 1; }));
    auto saved = *forms.item(forms.indexOfFilter(FormsManager::loginPattern(*platform::URL::create(url("/login")))).value_or(0));
    EXPECT_EQ(saved["name"], platform::Value("ann"));
    EXPECT_EQ(saved["password"], platform::Value("p\"w"));

    forms.appendItem({ { "filter", url("/inner") }, { "title", "Frame" }, { "name", "frame@x" }, { "password", "inner" } });
    auto fresh = makeTab();
    ASSERT_TRUE(loadAndWait(*fresh, "/login", "Login"));
    ASSERT_TRUE(runUntil([&] { return evaluate(*fresh, frameReady).value_or(platform::Value()) == platform::Value(true); }));
    forms.fillForm(*fresh, nullptr, true);
    EXPECT_TRUE(runUntil([&] { return evaluate(*fresh, "document.getElementById('pw').value") == platform::Value("p\"w"); }));
    EXPECT_EQ(evaluate(*fresh, "document.getElementById('user').value"), platform::Value("ann"));
    EXPECT_TRUE(runUntil([&] {
        return evaluate(*fresh, "document.querySelector('iframe').contentDocument.getElementById('secret').value")
            == platform::Value("inner");
    })) << "the frame's own login";
}

TEST_P(BrowserTabTest, AnAutorunModuleAsksTheServerAndGetsItsAnswerBack)
{
    if (isHeadless())
        GTEST_SKIP() << "needs the page's own scripts";
    SiteRulesServices services;
    ServicesScope scope(services);
    m_server->server().Get("/api", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("line \"one\"\nline two", "text/plain");
    });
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
    settings.at("greeting").dictionary()->insert_or_assign("value", "it's \"quoted\"");
    record.insert_or_assign("settings", std::move(settings));
    modules.replaceModule(index, record);

    auto tab = makeTab();
    tab->load(webURL("/page"));
    ASSERT_TRUE(waitForTitle(*tab, "Answered"));
    EXPECT_EQ(evaluate(*tab, "document.body.getAttribute('data-answer')"), platform::Value("200|line \"one\"\nline two|it's \"quoted\""));
}

TEST_P(BrowserTabTest, APDFOfThePageHasItsContentSixteenPointsInside)
{
    if (!isHeadless())
        GTEST_SKIP() << "reads the page boxes of the headless engine's PDF";
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    settings().setValue(platform::Value(1), "savePDFFormat");
    Awaited<std::optional<platform::Data>> pdf;
    tab->createPDF(pdf.receiver());
    ASSERT_TRUE(pdf.wait());
    ASSERT_TRUE(*pdf);
    std::string text((*pdf)->begin(), (*pdf)->end());
    EXPECT_NE(text.find("/MediaBox [0 0 595 842] /ArtBox [16 16 579 826]"), std::string::npos) << text;
}

} // namespace vu::test
