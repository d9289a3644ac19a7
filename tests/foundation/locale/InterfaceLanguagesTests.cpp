#include "LocaleTestSupport.h"

namespace vu::test {
namespace {

    using Type = LanguageType;
    using Language = LocaleManager::Language;

    class InterfaceLanguagesTest : public LocaleTest {
    protected:
        // What the translator offers: English itself, German and Italian (shipped or left
        // out), one pair it cannot do, a language without a code, and two regions of one
        // language of which one was loaded before.
        LocaleManager& makeManagerWithTranslations()
        {
            offerLanguages({ { "en", std::nullopt }, { "pt", "PT" }, { "de", "AT" }, { "nl", std::nullopt },
                { "it", std::nullopt }, { "ja", std::nullopt }, { std::nullopt, "US" }, { "pt", "BR" },
                { "es", std::nullopt } });
            m_translator->unsupportedTargets = { "ja" };
            writeTranslatedTable("pt-BR", { { "Hello", "Olá" } });
            return makeManager();
        }

        static std::vector<std::string> values(const std::vector<LocaleManager::MenuItem>& items)
        {
            std::vector<std::string> result;
            for (const auto& item : items) {
                auto value = platform::find(item, "value");
                result.push_back(value ? std::string(value->stringValue()) : "--");
            }
            return result;
        }
        static std::vector<std::string> titles(const std::vector<LocaleManager::MenuItem>& items)
        {
            std::vector<std::string> result;
            for (const auto& item : items) {
                auto title = platform::find(item, "title");
                result.push_back(title ? std::string(title->stringValue()) : "--");
            }
            return result;
        }
    };

    TEST_F(InterfaceLanguagesTest, ListsOnlyTheShippedLanguagesWithoutTranslation)
    {
        // A folder without a text table is no localization.
        std::filesystem::create_directories(resources() / "fr.lproj");
        setSystemVersionOverride(OperatingSystemVersion { 17, 0, 0 });
        offerLanguages({ { "nl", std::nullopt } });
        writeTranslatedTable("nl", { { "Hello", "Hallo daar" } });
        auto& manager = makeManager();
        EXPECT_EQ(manager.languages(),
            (std::vector<Language> { { "system", Type::system }, { "de", Type::standard }, { "en", Type::standard } }));
    }

    TEST_F(InterfaceLanguagesTest, ListsTranslatedThenLoadableLanguagesSortedByTitle)
    {
        auto& manager = makeManagerWithTranslations();
        EXPECT_EQ(manager.languages(),
            (std::vector<Language> { { "system", Type::system }, { "de", Type::standard }, { "en", Type::standard },
                { "pt-BR", Type::translated }, { "es", Type::loadable }, { "nl", Type::loadable },
                { "pt-PT", Type::loadable } }));
    }

    TEST_F(InterfaceLanguagesTest, NamesLanguagesInThemselvesWithRegionsOnlyWhereNeeded)
    {
        writeTable("pt", { { "Hello", "Olá" } });
        auto& manager = makeManagerWithTranslations();
        EXPECT_EQ(manager.languageTitle("system", Type::system, true), "System");
        EXPECT_EQ(manager.languageTitle("nl", Type::loadable, false), "Nederlands");
        EXPECT_EQ(manager.languageTitle("nl", Type::loadable, true), "Nederlands \u2193");
        EXPECT_EQ(manager.languageTitle("pt-BR", Type::translated, true), "Português (Brasil)");
        EXPECT_EQ(manager.languageTitle("pt-PT", Type::loadable, false), "Português (Portugal)");
        EXPECT_EQ(manager.languageTitle("pt", Type::standard, false), "Português");
        EXPECT_EQ(manager.languageTitle("xx", Type::loadable, false), "Xx");
    }

    TEST_F(InterfaceLanguagesTest, OffersLoadableLanguagesOnlyToTheAdministrator)
    {
        auto& manager = makeManagerWithTranslations();
        auto withoutUser = manager.languageMenuItems(false, false);
        EXPECT_EQ(values(withoutUser), (std::vector<std::string> { "system", "--", "de", "en", "--", "pt-BR", "--", "es", "nl", "pt-PT" }));
        EXPECT_EQ(titles(withoutUser)[8], "Nederlands");

        auto forAdmin = manager.languageMenuItems(true, false);
        EXPECT_EQ(values(forAdmin), values(withoutUser));
        EXPECT_EQ(titles(forAdmin)[8], "Nederlands \u2193");
        EXPECT_EQ(titles(forAdmin)[5], "Português (Brasil)") << "only loadable languages are marked";

        EXPECT_EQ(values(manager.languageMenuItems(true, true)), (std::vector<std::string> { "system", "--", "de", "en", "--", "pt-BR" }));
    }

    TEST_F(InterfaceLanguagesTest, OffersTheTranslatedLanguagesOtherThanTheCurrentForDeletion)
    {
        writeTranslatedTable("nl", { { "Hello", "Hallo daar" } });
        auto& manager = makeManagerWithTranslations();
        manager.setLanguage("pt-BR");
        EXPECT_EQ(values(manager.translatedLanguageItems()), (std::vector<std::string> { "all", "--", "nl" }));
        EXPECT_EQ(titles(manager.translatedLanguageItems())[0], "All");

        manager.setLanguage("nl");
        manager.deleteTranslatedLanguage("pt-BR");
        EXPECT_TRUE(manager.translatedLanguageItems().empty());
    }

    struct SwitchCase {
        const char* name;
        std::string code;
        bool hasCompletion;
        std::optional<bool> completion;
        std::string language;
        size_t localeChanges;
    };

    TEST_F(InterfaceLanguagesTest, SwitchesAndTellsWhetherTheLanguageWasApplied)
    {
        const SwitchCase cases[] = {
            { "the current language", "de", true, false, "de", 0 },
            { "a language that is not listed", "tlh", true, false, "tlh", 0 },
            { "the system language", "system", true, true, "system", 1 },
            { "a shipped language", "en", true, true, "en", 1 },
            { "a translated language", "pt-BR", true, true, "pt-BR", 1 },
            // Nothing is loaded; the user's screens hear that the choice went back.
            { "a loadable language without completion", "nl", false, std::nullopt, "de", 1 },
        };
        for (const auto& switchCase : cases) {
            SCOPED_TRACE(switchCase.name);
            auto& manager = makeManagerWithTranslations();
            manager.setLanguage("de");
            LocaleNotificationRecorder recorder;
            std::optional<bool> completion;
            LocaleManager::Completion handler;
            if (switchCase.hasCompletion)
                handler = [&](bool applied) { completion = applied; };

            manager.setLanguage(switchCase.code, "u1", nullptr, handler);

            EXPECT_EQ(completion, switchCase.completion);
            EXPECT_EQ(manager.language(), switchCase.language);
            EXPECT_EQ(recorder.count(LocaleManager::kLocaleHasChanged), switchCase.localeChanges);
            if (switchCase.localeChanges) {
                EXPECT_EQ(recorder.objects(LocaleManager::kLocaleHasChanged)[0], platform::NotificationObject("u1"));
            }
            EXPECT_EQ(manager.languagePlist().has_value(), switchCase.language == "pt-BR");
        }
    }

    TEST_F(InterfaceLanguagesTest, AppliesATranslatedLanguageChosenBeforeTheScanListedIt)
    {
        writeTranslatedTable("nl", { { "Hello", "Hallo daar" } });
        auto& manager = makeManager();
        manager.setLanguage("nl");
        EXPECT_FALSE(manager.languagePlist());

        LocaleNotificationRecorder recorder;
        manager.addTranslationLanguages({ "nl" });
        EXPECT_EQ(manager.language(), "nl");
        EXPECT_EQ(manager.textForKey("Hello"), "Hallo daar");
        EXPECT_EQ(recorder.objects(LocaleManager::kLocaleHasChanged), std::vector<platform::NotificationObject> { {} });
    }

    // A login applies the user's language before the scan has listed the languages, or after it.
    // One that was never loaded (a load that a quit cut short stored the choice) is not kept as the
    // language in use: the texts in use stay, the user's stored choice is told to go back to them,
    // documents are not translated into it, and choosing it loads it.
    TEST_F(InterfaceLanguagesTest, ALanguageThatWasNeverLoadedIsNotTheOneInUseAfterTheScan)
    {
        writeResource("en.lproj/Help.html", "<p>Hello</p>");
        offerLanguages({ { "nl", std::nullopt } });
        std::vector<std::string> withdrawn;
        LocaleManager::setUnloadedChoiceHandler([&](const std::string& chooser, const std::string& languageInUse) {
            withdrawn.push_back(chooser + " " + languageInUse);
        });
        for (std::string inUse : { "system", "de" }) {
            SCOPED_TRACE(inUse);
            withdrawn.clear();
            std::filesystem::remove(languagesFolder() / "nl.strings");
            LocaleManager::resetShared(std::make_unique<LocaleManager>(platform::Bundle(resources()), std::vector<std::string> { "en" }));
            auto& manager = LocaleManager::shared();
            manager.setLanguage(inUse, "u1");
            manager.setLanguage("nl", "u1");
            LocaleNotificationRecorder withdrawal;
            settle();
            ASSERT_EQ(manager.languages().back(), (Language { "nl", Type::loadable }));
            EXPECT_EQ(manager.language(), inUse);
            EXPECT_EQ(manager.textForKey("Hello"), inUse == "de" ? "Hallo" : "Hi there");
            EXPECT_EQ(withdrawn, std::vector { "u1 " + inUse }) << "chosen before the scan";
            EXPECT_EQ(withdrawal.objects(LocaleManager::kLocaleHasChanged), std::vector { platform::NotificationObject("u1") })
                << "the user's screens show the choice as it stands";
            manager.setLanguage("nl", "u1");
            EXPECT_EQ(withdrawn, (std::vector { "u1 " + inUse, "u1 " + inUse })) << "chosen after it";
            EXPECT_EQ(manager.language(), inUse);
            LocaleNotificationRecorder recorder;
            EXPECT_EQ(manager.localizedDocument("Help", "html", "u1", nullptr, true), resources() / "en.lproj" / "Help.html");
            EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 0U) << "nothing is translated into it";

            std::optional<bool> loaded;
            auto host = std::make_shared<platform::ViewController>();
            manager.setLanguage("nl", "u1", host.get(), [&](bool isLoaded) { loaded = isLoaded; });
            settle();
            EXPECT_EQ(loaded, true);
            EXPECT_EQ(manager.language(), "nl");
            EXPECT_EQ(manager.textForKey("Hello"), "nl:Hi there");
            EXPECT_EQ(withdrawn.size(), 2U) << "a choice that loads is kept";
        }
    }

    // What the scan lists decides what is withdrawn: a translated language chosen before it is
    // applied, one the translator does not offer this time stays chosen for a start that does, and
    // the choice of a language without a user (the app's own switch) is no one's to withdraw.
    TEST_F(InterfaceLanguagesTest, OnlyAUsersChoiceOfAnOfferedLanguageThatIsNotLoadedIsWithdrawn)
    {
        writeTranslatedTable("pt", { { "Hello", "Olá" } });
        struct Case {
            const char* name;
            std::vector<std::string> offered;
            std::string chosen;
            std::optional<std::string> chooser;
            std::string language;
            std::vector<std::string> withdrawn;
        };
        for (const auto& test : {
                 Case { "translated", { "pt", "nl" }, "pt", "u1", "pt", {} },
                 Case { "not offered", { "pt" }, "nl", "u1", "system", {} },
                 Case { "no user", { "nl" }, "nl", std::nullopt, "system", {} },
                 Case { "not loaded", { "nl" }, "nl", "u1", "system", { "u1 system" } },
             }) {
            SCOPED_TRACE(test.name);
            std::vector<std::string> withdrawn;
            LocaleManager::setUnloadedChoiceHandler([&](const std::string& chooser, const std::string& languageInUse) {
                withdrawn.push_back(chooser + " " + languageInUse);
            });
            std::vector<platform::TranslationLanguage> offered;
            for (const auto& code : test.offered)
                offered.push_back({ code, std::nullopt });
            m_translator->languages = offered;
            LocaleManager::resetShared(std::make_unique<LocaleManager>(platform::Bundle(resources()), std::vector<std::string> { "en" }));
            LocaleManager::shared().setLanguage(test.chosen, test.chooser);
            settle();
            EXPECT_EQ(LocaleManager::shared().language(), test.language);
            EXPECT_EQ(withdrawn, test.withdrawn);
        }
    }

    class DeletingLanguagesTest : public InterfaceLanguagesTest {
    protected:
        void SetUp() override
        {
            InterfaceLanguagesTest::SetUp();
            for (auto code : { "pt", "pt-BR", "nl" }) {
                writeTranslatedTable(code, { { "Hello", code } });
                ASSERT_TRUE(writeFile(languagesFolder() / (std::string(code) + "-Help.html"), code));
            }
            ASSERT_TRUE(writeFile(languagesFolder() / ".keep", ""));
            offerLanguages({ { "nl", std::nullopt }, { "pt", std::nullopt }, { "pt", "BR" } });
        }

        std::set<std::string> storedFiles() const
        {
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(languagesFolder()))
                names.insert(entry.path().filename().string());
            return names;
        }
    };

    TEST_F(DeletingLanguagesTest, DeletesExactlyTheFilesOfOneLanguage)
    {
        auto& manager = makeManager();
        manager.deleteTranslatedLanguage("pt");
        EXPECT_EQ(storedFiles(),
            (std::set<std::string> { ".keep", "nl.strings", "nl-Help.html", "pt-BR.strings", "pt-BR-Help.html" }));
        EXPECT_EQ(manager.languages().back(), (Language { "pt", Type::loadable }));
        EXPECT_EQ(manager.languages()[*manager.indexOfLanguage("pt-BR")].type, Type::translated);
    }

    TEST_F(DeletingLanguagesTest, NeverDeletesTheFilesOfTheCurrentLanguage)
    {
        auto& manager = makeManager();
        manager.setLanguage("pt");
        manager.deleteTranslatedLanguage("pt");
        EXPECT_EQ(storedFiles().size(), 7U);
        EXPECT_EQ(manager.language(), "pt");

        LocaleNotificationRecorder recorder;
        manager.deleteTranslatedLanguage("all");
        EXPECT_EQ(storedFiles(), (std::set<std::string> { ".keep", "pt.strings", "pt-Help.html" }));
        for (const auto& language : manager.languages())
            EXPECT_NE(language.type, Type::translated) << language.code;
        EXPECT_EQ(manager.language(), "system");
        EXPECT_EQ(manager.textForKey("Hello"), "pt") << "the dictionary in use stays until the next switch";
        EXPECT_TRUE(recorder.postings.empty());
    }

} // namespace
} // namespace vu::test
