// The offline translator as the app installs it at start: the languages it offers in the settings,
// a language loaded through the settings, and a help document that opens translated. On the real
// translator where its English-Spanish pair is installed.
#include "AppWiringTest.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/locale/StringTable.h"
#include "platform/services/ApertiumTranslationService.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/settings/DocumentViewController.h"
#include "support/StandInTranslator.h"
#include "users/Settings.h"

#include <algorithm>

namespace vu::test {
namespace {

    class TranslationWiringTest : public AppWiringTest {
    protected:
        // The window the progress alert and the hidden translation view go to.
        void showWindow()
        {
            m_window->setRootViewController(m_root);
            m_window->makeKeyAndVisible();
        }
        ~TranslationWiringTest() override { m_window->setRootViewController(nullptr); }

        std::shared_ptr<platform::Window> m_window = std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } });
        std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
    };

    TEST_F(TranslationWiringTest, TheAppTranslatesWithTheOfflineTranslatorWhereOneIsInstalled)
    {
        auto installed = installedTranslator();
        auto* shared = dynamic_cast<platform::ApertiumTranslationService*>(platform::TranslationService::shared().get());
        EXPECT_EQ(shared != nullptr, installed != nullptr);
        auto& admin = manager().adminUser();
        EXPECT_EQ(admin.settings().evaluateCondition("hasTranslations"), installed != nullptr);
        if (!installed)
            GTEST_SKIP() << "Apertium is not installed (scripts/install-deps installs it): the translation rows hide";

        std::vector<std::string> titles;
        for (const auto& item : admin.settings().choiceList("languages").value_or(std::vector<platform::Dictionary> {}))
            titles.emplace_back(platform::find(item, "title") ? platform::find(item, "title")->stringValue() : "");
        for (auto title : { "Català \u2193", "Español \u2193", "Esperanto \u2193", "Galego \u2193" })
            EXPECT_NE(std::ranges::find(titles, title), titles.end()) << title;
        // English to Serbo-Croatian gives no whole texts: it is not offered.
        for (auto title : { "Bosanski \u2193", "Hrvatski \u2193", "Srpski \u2193" })
            EXPECT_EQ(std::ranges::find(titles, title), titles.end()) << title;

        uninstallDesktopServices();
        EXPECT_FALSE(dynamic_cast<platform::ApertiumTranslationService*>(platform::TranslationService::shared().get()))
            << "the platform's own answer comes back";
    }

    TEST_F(TranslationWiringTest, LoadingSpanishInTheSettingsSwitchesTheInterfaceAndItsHelp)
    {
        VU_REQUIRE_SPANISH_TRANSLATOR(translator);
        showWindow();
        auto& admin = manager().adminUser();
        admin.settings().setValue("es", "uiLanguage");
        ASSERT_TRUE(runUntil([] { return LocaleManager::shared().languagePlist().has_value(); }, 120));

        auto& locale = LocaleManager::shared();
        EXPECT_EQ(locale.language(), "es");
        EXPECT_EQ(admin.settings().stringForKey("uiLanguage"), "es");
        auto stored = readStringTable(StorageManager::shared().languagesFolder().value() / "es.strings");
        ASSERT_TRUE(stored);
        auto english = readStringTable(platform::Bundle::main().resourcePath() / "en.lproj" / "Localizable.strings");
        ASSERT_TRUE(english);
        EXPECT_EQ(stored->size(), english->size()) << "every text of the interface";
        EXPECT_EQ(localizedString("History"), "Historia");
        EXPECT_EQ(localizedString("TranslationInProgress"), stored->at("TranslationInProgress"));
        EXPECT_EQ(m_root->presentedViewController(), nullptr) << "the progress alert has gone";

        // The help document opens in English while it is translated, then in Spanish.
        auto help = std::make_shared<DocumentViewController>(&admin, "Help", DocumentViewController::ResultHandler {});
        auto navigation = std::make_shared<platform::NavigationController>(help);
        m_root->present(navigation, false);
        settle();
        auto source = [&] {
            return static_cast<platform::HeadlessWebViewBackend&>(help->webView()->backend()).documentSource();
        };
        EXPECT_NE(source().find("Every change takes effect at once"), std::string::npos);
        ASSERT_TRUE(runUntil([&] { return source().find("Every change") == std::string::npos; }, 60));
        EXPECT_TRUE(std::filesystem::exists(StorageManager::shared().languagesFolder().value() / "es-Help.html"));
        EXPECT_NE(source().find("<h1>Ayuda</h1>"), std::string::npos) << "the heading is a sentence of its own";
        EXPECT_NE(source().find("main { max-width: 42em; margin: 0 auto; }"), std::string::npos)
            << "the style is never translated";
        m_root->dismiss(false);
        settle();
    }

} // namespace
} // namespace vu::test
