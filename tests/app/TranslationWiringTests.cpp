// The offline translator as the app installs it at start: the languages it offers in the settings,
// a language loaded through the settings, and a help document that opens translated. On the real
// translator where its English-Spanish pair is installed.
#include "AppWiringTest.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/locale/StringTable.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/ApertiumTranslationService.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/settings/DocumentViewController.h"
#include "screens/settings/SettingsViewController.h"
#include "ui/tables/PopupCell.h"
#include "support/StandInTranslator.h"
#include "ui/controls/AlertServices.h"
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
        ~TranslationWiringTest() override
        {
            m_root->dismiss(false);
            m_window->setRootViewController(nullptr);
        }

        // A new start of the interface languages with this translator, as the app makes them.
        void startLanguages(std::shared_ptr<platform::TranslationService> translator)
        {
            platform::TranslationService::setShared(std::move(translator));
            LocaleManager::resetShared(
                std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
            LocaleManager::shared().setProgressAlertPresenter(&AlertServices::shared());
        }
        std::filesystem::path languagesFolder() const { return StorageManager::shared().languagesFolder().value(); }
        // A language loaded before: its table in the languages folder.
        void storeTranslatedTable(std::string_view code, const platform::Dictionary& table)
        {
            ASSERT_TRUE(platform::writePropertyListFile(languagesFolder() / (std::string(code) + ".strings"), table));
        }
        platform::AlertController* progressAlert() const
        {
            return dynamic_cast<platform::AlertController*>(m_window->topmostPresentedViewController());
        }
        // The help document in a screen of its own, and what it shows.
        std::shared_ptr<DocumentViewController> openHelp(User& user)
        {
            auto help = std::make_shared<DocumentViewController>(&user, "Help", DocumentViewController::ResultHandler {});
            m_root->present(std::make_shared<platform::NavigationController>(help), false);
            settle();
            return help;
        }
        static const std::string& shownSource(DocumentViewController& help)
        {
            return static_cast<platform::HeadlessWebViewBackend&>(help.webView()->backend()).documentSource();
        }
        // The general settings of the user, open over the window as a person opens them.
        std::shared_ptr<SettingsViewController> openGeneralSettings(User& user)
        {
            auto settings = std::make_shared<SettingsViewController>(
                &user, std::string("S1"), std::string("GeneralSettings"), std::nullopt, false, SettingsViewController::FinishedHandler {});
            m_root->present(std::make_shared<platform::NavigationController>(settings), false);
            settle();
            return settings;
        }
        // The language row as it shows: its title, a colon and the language it names.
        static std::string languageRow(SettingsViewController& settings)
        {
            for (const auto& section : settings.sections()) {
                for (const auto& cell : section.cells) {
                    auto* row = dynamic_cast<PopupCell*>(cell.get());
                    if (row && row->detailLabel() && row->label())
                        return row->label()->text().value_or("") + ": " + row->detailLabel()->text().value_or("");
                }
            }
            return {};
        }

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

    // Abort, then another language chosen while the aborted batch still runs: the newer choice stays,
    // also after a new start.
    TEST_F(TranslationWiringTest, AnAbortedLoadLeavesALanguageChosenAfterItInPlace)
    {
        StandInTranslator standIn;
        storeTranslatedTable("ca", { { "History", "Historial" } });
        startLanguages(standIn.service(standIn.heldUntilReleased()));
        settle();
        showWindow();
        auto& admin = manager().adminUser();
        admin.settings().setValue("es", "uiLanguage");
        auto* alert = progressAlert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(runUntil([] { return LocaleManager::shared().hostingController(); })) << "the batch runs";
        alert->tapAction(*alert->actionOfStyle(platform::AlertAction::Style::Cancel));
        admin.settings().setValue("ca", "uiLanguage");
        EXPECT_EQ(localizedString("History"), "Historial");

        ASSERT_TRUE(standIn.release());
        ASSERT_TRUE(runUntil([] { return !LocaleManager::shared().hostingController(); }));
        EXPECT_EQ(admin.settings().stringForKey("uiLanguage"), "ca");
        EXPECT_EQ(LocaleManager::shared().language(), "ca");
        EXPECT_EQ(localizedString("History"), "Historial");
        EXPECT_FALSE(std::filesystem::exists(languagesFolder() / "es.strings"));

        m_clock.advance(std::chrono::seconds(3));
        UserManager::resetShared();
        EXPECT_EQ(manager().adminUser().settings().stringForKey("uiLanguage"), "ca") << "after a new start";
    }

    // Abort, then another language that needs a load too: when the aborted batch ends the next one
    // is still to run, and once it has, the settings open all the while show its texts and name it.
    TEST_F(TranslationWiringTest, AfterAnAbortedLoadTheNextLanguageReachesTheOpenSettings)
    {
        StandInTranslator standIn;
        startLanguages(standIn.service(standIn.heldUntilReleased()));
        settle();
        showWindow();
        auto& admin = manager().adminUser();
        auto settings = openGeneralSettings(admin);
        ASSERT_EQ(languageRow(*settings), "Language: System");

        admin.settings().setValue("es", "uiLanguage");
        auto* alert = progressAlert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(runUntil([] { return LocaleManager::shared().hostingController(); })) << "the batch runs";
        auto abortedBatch = LocaleManager::shared().hostingController()->weak_from_this();
        alert->tapAction(*alert->actionOfStyle(platform::AlertAction::Style::Cancel));
        admin.settings().setValue("ca", "uiLanguage");
        ASSERT_TRUE(standIn.release()) << "the aborted batch ends";
        ASSERT_TRUE(runUntil([&] {
            return abortedBatch.expired() && LocaleManager::shared().hostingController();
        })) << "the next language's batch runs";
        ASSERT_TRUE(standIn.release());
        ASSERT_TRUE(runUntil([] { return LocaleManager::shared().languageInUse() == "ca"; }));
        settle();

        EXPECT_TRUE(std::filesystem::exists(languagesFolder() / "ca.strings"));
        EXPECT_FALSE(std::filesystem::exists(languagesFolder() / "es.strings"));
        EXPECT_EQ(admin.settings().stringForKey("uiLanguage"), "ca");
        EXPECT_EQ(languageRow(*settings), "Language (translated): Català");
    }

    // The browser quit while a language loaded: the choice was stored, its table never was. At the
    // next start the interface stays in the language it has, help opens in it, the language row
    // names it, and choosing the language again loads it.
    TEST_F(TranslationWiringTest, AfterAQuitDuringALoadTheSameChoiceLoadsTheLanguage)
    {
        StandInTranslator standIn;
        startLanguages(standIn.service(standIn.heldUntilReleased()));
        settle();
        showWindow();
        manager().adminUser().settings().setValue("es", "uiLanguage");
        ASSERT_TRUE(progressAlert());
        m_clock.advance(std::chrono::seconds(3));
        // The quit: the window and the load go; the stored settings stay.
        m_root->dismiss(false);
        UserManager::resetShared();

        startLanguages(standIn.service(StandInTranslator::kTranslating));
        auto& admin = manager().adminUser();
        admin.loginExclusively("S1");
        settle();
        EXPECT_EQ(admin.settings().stringForKey("uiLanguage"), "system") << "the stored choice names the language shown";
        auto& locale = LocaleManager::shared();
        EXPECT_EQ(locale.language(), "system");
        EXPECT_EQ(localizedString("History"), "History");
        auto settings = openGeneralSettings(admin);
        EXPECT_EQ(languageRow(*settings), "Language: System");
        m_root->dismiss(false);
        settle();
        auto help = openHelp(admin);
        EXPECT_NE(shownSource(*help).find("Every change takes effect at once"), std::string::npos);
        EXPECT_EQ(shownSource(*help).find("class='info'"), std::string::npos) << "no translation is under way";
        m_root->dismiss(false);
        settle();

        admin.settings().setValue("es", "uiLanguage");
        ASSERT_TRUE(runUntil([&] { return locale.languagePlist().has_value(); }));
        EXPECT_EQ(locale.language(), "es");
        EXPECT_EQ(localizedString("History"), "History (translated)");
    }

    // A load whose table cannot be had fails and says why on the console: a translator that answers
    // each text with nearly a megabyte (each answer within its own bound) is ended once its answers
    // together pass the batch's, and a table that cannot be written is no language either. Nothing
    // is stored, the interface keeps its language and the language row names it.
    TEST_F(TranslationWiringTest, ALoadWhoseTableCannotBeHadFailsAndKeepsTheLanguageShown)
    {
        struct Case {
            const char* name;
            std::string translator;
            bool blocksTheFolder;
            const char* said;
        };
        const std::string flooding
            = R"(pad=$(head -c 1000000 /dev/zero | tr '\0' x); while IFS= read -r -d '' text; do printf '%s\0' "${text%. \[\]} $pad. []"; done)";
        for (const auto& test : {
                 Case { "a translator that answers too much", flooding, false, "bytes together" },
                 Case { "a table that cannot be written", std::string(StandInTranslator::kTranslating), true, "could not be stored" },
             }) {
            SCOPED_TRACE(test.name);
            StandInTranslator standIn;
            startLanguages(standIn.service(test.translator));
            settle();
            showWindow();
            auto folder = languagesFolder();
            if (test.blocksTheFolder) {
                std::filesystem::remove_all(folder);
                ASSERT_TRUE(writeFile(folder, "not a folder"));
            }
            auto& admin = manager().adminUser();
            auto settings = openGeneralSettings(admin);

            testing::internal::CaptureStderr();
            admin.settings().setValue("es", "uiLanguage");
            ASSERT_TRUE(progressAlert());
            EXPECT_TRUE(runUntil([&] { return !progressAlert(); })) << "the load ends";
            settle();
            auto said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(test.said), std::string::npos) << said;

            EXPECT_EQ(admin.settings().stringForKey("uiLanguage"), "system");
            EXPECT_EQ(LocaleManager::shared().languageInUse(), "system");
            EXPECT_EQ(localizedString("History"), "History");
            EXPECT_FALSE(std::filesystem::exists(folder / "es.strings"));
            EXPECT_EQ(languageRow(*settings), "Language: System");
            m_root->dismiss(false);
            settle();
            std::filesystem::remove_all(folder);
        }
    }

    // A translated help document that cannot be stored: the screen shows the English page without
    // the notice of a translation under way.
    TEST_F(TranslationWiringTest, HelpWhoseTranslationCannotBeStoredShowsTheEnglishPageWithoutTheNotice)
    {
        StandInTranslator standIn;
        storeTranslatedTable("es", { { "TranslationInProgress", "Traduciendo…" } });
        startLanguages(standIn.service(StandInTranslator::kTranslating));
        settle();
        showWindow();
        auto& admin = manager().adminUser();
        admin.settings().setValue("es", "uiLanguage");
        ASSERT_EQ(LocaleManager::shared().language(), "es");
        // A file stands where the languages folder was: nothing can be written into it.
        auto folder = languagesFolder();
        std::filesystem::rename(folder, folder.parent_path() / "Languages aside");
        ASSERT_TRUE(writeFile(folder, "not a folder"));

        testing::internal::CaptureStderr();
        auto help = openHelp(admin);
        EXPECT_NE(shownSource(*help).find("Traduciendo…"), std::string::npos) << "the notice while it is translated";
        auto isEnglishWithoutNotice = [&] {
            return shownSource(*help).find("Every change takes effect at once") != std::string::npos
                && shownSource(*help).find("Traduciendo") == std::string::npos;
        };
        EXPECT_TRUE(runUntil(isEnglishWithoutNotice)) << shownSource(*help).substr(0, 2000);
        auto log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("es-Help.html"), std::string::npos) << log;
        std::filesystem::remove(folder);
        std::filesystem::rename(folder.parent_path() / "Languages aside", folder);
    }

} // namespace
} // namespace vu::test
