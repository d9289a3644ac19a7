// Interface languages and documents made by the desktop's offline translator: on the real one
// where its English-Spanish pair is installed, and on stand-ins of its pipeline that are aborted,
// killed early or killed late.

#include "LocaleTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/locale/StringTable.h"
#include "support/RunUntil.h"
#include "support/StandInTranslator.h"

#include <algorithm>

namespace vu::test {
namespace {

    using Result = std::pair<std::optional<std::string>, std::optional<std::string>>;

    // The translator in use is shared by the whole process, so each test installs its own with
    // useTranslator before it makes the manager. Its answers come from outside the run loop's
    // current turn, so the tests wait with runUntil on a condition instead of checking straight
    // after the call.
    class OfflineTranslationTest : public LocaleTest {
    protected:
        void useTranslator(std::shared_ptr<platform::TranslationService> translator)
        {
            platform::TranslationService::setShared(std::move(translator));
        }

        // The English table of these tests: nine texts, so that seven translated ones are more
        // than two thirds and six are not.
        void writeEnglishTable()
        {
            // writeTable takes a property list dictionary, so the string table is copied entry by
            // entry. Keeping m_english as the one source lets the tests compare stored
            // translations with exactly what was written.
            platform::Dictionary table;
            for (const auto& [key, text] : m_english)
                table.emplace(key, text);
            writeTable("en", table);
        }

        // Chooses the language as the settings do and waits for the load's end.
        std::optional<bool> load(LocaleManager& manager, const std::string& code)
        {
            // Empty until the handler has run, which keeps "not called yet" apart from "called
            // with false". If the wait runs out, the empty value is returned and equals neither
            // true nor false, so the caller's comparison fails too.
            std::optional<bool> applied;
            manager.setLanguage(code, std::string("ann"), m_host.get(), [&](bool isApplied) { applied = isApplied; });
            EXPECT_TRUE(runUntil([&] { return applied.has_value(); }));
            return applied;
        }

        // Reads the file rather than asking the manager, so it shows what was really stored. Tests
        // for a load that must store nothing expect an empty result here.
        std::optional<StringTable> storedTable(std::string_view code) const
        {
            return readStringTable(languagesFolder() / (std::string(code) + ".strings"));
        }

        // Empty for a language the manager does not list, which differs from every type a test
        // expects.
        std::optional<LanguageType> typeOf(const LocaleManager& manager, std::string_view code) const
        {
            auto index = manager.indexOfLanguage(code);
            return index ? std::optional(manager.languages()[*index].type) : std::nullopt;
        }

        // The texts cover the placeholders a translation must keep: a quoted %@, a bare %@,
        // numbered ones and a #c# marker. Tests rely on the count of nine and on "System" being
        // the last key, so an added text changes the two-thirds limit and what is left in English.
        const StringTable m_english { { "All", "All" }, { "CacheSize", "The caches take #c#." },
            { "DownloadConfirmation", "Do you want to download \"%@\"?" }, { "DownloadFinished", "The download has finished." },
            { "LanguageCode", "en" }, { "LoadLanguage", "Loading language" }, { "OpenIn#", "Open in %@" },
            { "PageOfPages", "Page %1$@ of %2$@" }, { "System", "System" } };
        StandInTranslator m_standIn;
        FakeProgressAlertPresenter m_alerts;
        std::shared_ptr<platform::ViewController> m_host = std::make_shared<platform::ViewController>();
    };

    TEST_F(OfflineTranslationTest, LoadsSpanishAndShowsTheInterfaceInIt)
    {
        // The macro also introduces the variable translator that the next line installs.
        VU_REQUIRE_SPANISH_TRANSLATOR(translator);
        useTranslator(translator);
        writeEnglishTable();
        auto& manager = makeManager();
        manager.setProgressAlertPresenter(&m_alerts);
        EXPECT_EQ(typeOf(manager, "es"), LanguageType::loadable);
        EXPECT_EQ(manager.languageMenuItems(true, false).back().at("title").stringValue(), "Galego \u2193")
            << "the last of the loadable languages, sorted by their names";

        EXPECT_EQ(load(manager, "es"), true);

        auto table = storedTable("es");
        ASSERT_TRUE(table);
        EXPECT_EQ(table->size(), 9U) << "every key of the English table";
        // A missing key reads as an empty text, so the searches below fail with a message instead
        // of at() throwing.
        auto text = [&](const char* key) { return table->contains(key) ? table->at(key) : std::string(); };
        EXPECT_EQ(text("DownloadFinished"), "La descarga ha acabado.");
        EXPECT_NE(text("DownloadConfirmation").find("\"%@\"?"), std::string::npos) << text("DownloadConfirmation");
        EXPECT_NE(text("OpenIn#").find(" %@"), std::string::npos) << text("OpenIn#");
        // Each numbered placeholder is searched for by itself, because a translation may put the
        // page count before the page.
        EXPECT_NE(text("PageOfPages").find("%1$@"), std::string::npos) << text("PageOfPages");
        EXPECT_NE(text("PageOfPages").find("%2$@"), std::string::npos) << text("PageOfPages");
        EXPECT_NE(text("CacheSize").find("#c#."), std::string::npos) << text("CacheSize");
        // Unknown words come through without the translator's marks.
        for (const auto& [key, value] : *table) {
            // Comparing counts with the English text catches both lost placeholders and added
            // marks. "Page %1$@ of %2$@" has two @ and no *, so a word returned as "*word" would
            // raise the count of * from 0 to 1.
            for (char mark : { '*', '#', '@' })
                EXPECT_EQ(std::ranges::count(value, mark), std::ranges::count(m_english.at(key), mark)) << key << ": " << value;
        }

        EXPECT_EQ(typeOf(manager, "es"), LanguageType::translated);
        EXPECT_EQ(manager.language(), "es");
        EXPECT_EQ(localizedString("DownloadFinished"), "La descarga ha acabado.");
        // One alert serves the whole load: it ends at nine of nine texts, 100.0%, and is dismissed
        // exactly once.
        ASSERT_EQ(m_alerts.alerts.size(), 1U);
        EXPECT_EQ(m_alerts.alerts[0]->messages.back(), "100.0%");
        EXPECT_EQ(m_alerts.alerts[0]->dismissCount, 1);
    }

    TEST_F(OfflineTranslationTest, APairThatIsNotInstalledEndsAtOnceAndStoresNothing)
    {
        // The pair's mode file goes before the service is made, so the language is missing from
        // the list the manager is built with.
        std::filesystem::remove(m_standIn.modesFolder() / "eng-cat.mode");
        useTranslator(m_standIn.service(StandInTranslator::kTranslating));
        writeEnglishTable();
        auto& manager = makeManager();
        EXPECT_FALSE(manager.indexOfLanguage("ca")) << "not offered";
        LocaleNotificationRecorder recorder;
        std::vector<Result> results;
        // Called directly with a language the list does not offer, since translate must end by
        // itself for such a pair. Without that end a caller would wait for ever.
        manager.translate({ { "Hello", "Hello" } }, "ca", m_host.get(),
            [&](const auto& identifier, const auto& text) { results.emplace_back(identifier, text); });
        ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
        // The pair of two empty values is the end mark. It stands alone here, so no text was
        // answered before it.
        EXPECT_EQ(results, (std::vector<Result> { { std::nullopt, std::nullopt } }));
        EXPECT_EQ(recorder.count(LocaleManager::kEndTranslation), 1U);

        std::optional<bool> loaded;
        // loadLanguage is called directly too, and its handler must report false rather than stay
        // silent.
        manager.loadLanguage("ca", std::nullopt, m_host.get(), [&](bool isLoaded) { loaded = isLoaded; });
        ASSERT_TRUE(runUntil([&] { return loaded.has_value(); }));
        EXPECT_FALSE(*loaded);
        EXPECT_FALSE(std::filesystem::exists(languagesFolder() / "ca.strings"));
    }

    TEST_F(OfflineTranslationTest, AnAbortedLoadLetsTheBatchRunOnAndStoresNothing)
    {
        useTranslator(m_standIn.service(StandInTranslator::kTranslating));
        writeEnglishTable();
        auto& manager = makeManager();
        manager.setProgressAlertPresenter(&m_alerts);
        std::optional<bool> applied;
        manager.setLanguage("gl", std::nullopt, m_host.get(), [&](bool isApplied) { applied = isApplied; });
        // The alert is already up when setLanguage returns, as nothing has waited in between.
        ASSERT_EQ(m_alerts.alerts.size(), 1U);
        // The abort comes before the test waits for any answer, so all nine texts arrive after it.
        // That they still count in the progress but are not stored shows that an abort discards
        // the result without stopping the batch.
        m_alerts.alerts[0]->abortHandler();

        ASSERT_TRUE(runUntil([&] { return applied.has_value(); }));
        EXPECT_FALSE(*applied);
        EXPECT_EQ(m_alerts.alerts[0]->messages.back(), "100.0%") << "every text came back after the abort";
        EXPECT_EQ(m_alerts.alerts[0]->dismissCount, 1);
        EXPECT_FALSE(std::filesystem::exists(languagesFolder() / "gl.strings"));
        // Still loadable, so the person can choose it again.
        EXPECT_EQ(typeOf(manager, "gl"), LanguageType::loadable);
    }

    // A translator killed before more than two thirds of the texts came back stores nothing; one
    // killed after stores the table with English for the rest.
    TEST_F(OfflineTranslationTest, AKilledTranslatorStoresTheTableOnlyAfterTwoThirds)
    {
        writeEnglishTable();
        // Six of nine is exactly two thirds (6 * 3 = 18 = 9 * 2) and not enough; seven is the
        // first count above it (21 > 18). Six must come first: it stores nothing, so the second
        // round again starts with a language that has to be loaded.
        for (std::size_t answered : { 6U, 7U }) {
            useTranslator(m_standIn.service(StandInTranslator::killedAfter(answered)));
            auto& manager = makeManager();
            EXPECT_EQ(load(manager, "eo"), answered == 7) << answered;
            auto table = storedTable("eo");
            if (answered == 6) {
                EXPECT_FALSE(table);
                EXPECT_EQ(typeOf(manager, "eo"), LanguageType::loadable);
                continue;
            }
            ASSERT_TRUE(table);
            ASSERT_EQ(table->size(), 9U);
            auto translated = std::ranges::count_if(
                *table, [](const auto& entry) { return entry.second.ends_with(" (translated)"); });
            EXPECT_EQ(translated, 7);
            EXPECT_EQ(table->at("System"), "System") << "the last texts stay English";
            EXPECT_EQ(typeOf(manager, "eo"), LanguageType::translated);
        }
    }

    TEST_F(OfflineTranslationTest, TranslatesAHelpDocumentIntoACopyBesideTheTables)
    {
        VU_REQUIRE_SPANISH_TRANSLATOR(translator);
        useTranslator(translator);
        // The comment pair around the style element marks a region to be left untranslated. The
        // marks themselves are not in the copy, which is expected to start with the style element.
        writeResource("en.lproj/Help.html",
            "<!--[--><style>body { margin: 0; color: #222; }</style><!--]-->\n"
            "<title>Help</title>\n<h1>Help</h1>\n<p>Open the settings with the <em>gear</em> button.</p>\n");
        // With a stored table Spanish can be chosen at once, without a load that would mix its own
        // notifications into this test.
        writeTranslatedTable("es", { { "Hello", "Hola" } });
        auto& manager = makeManager();
        manager.setLanguage("es");
        ASSERT_EQ(manager.language(), "es");
        LocaleNotificationRecorder recorder;

        // The first call has two effects: it returns the shipped document straight away and starts
        // the translation. The identifier "ann" comes back as the object of the notification that
        // tells when the copy is ready.
        EXPECT_EQ(manager.localizedDocument("Help", "html", "ann", m_host.get(), true), resources() / "en.lproj" / "Help.html")
            << "the shipped document while the translation runs";
        ASSERT_TRUE(runUntil([&] { return recorder.count(LocaleManager::kLocaleHasChanged) == 1; }));
        EXPECT_EQ(recorder.objects(LocaleManager::kLocaleHasChanged).front(), platform::NotificationObject("ann"));

        auto copy = languagesFolder() / "es-Help.html";
        // The same call made again now finds the copy and returns its path.
        EXPECT_EQ(manager.localizedDocument("Help", "html", "ann", m_host.get(), true), copy);
        auto translated = readFile(copy);
        // The protected region and every tag come back as they were; the words between are Spanish.
        EXPECT_TRUE(translated.starts_with("<style>body { margin: 0; color: #222; }</style><title>")) << translated;
        // The title and the heading are sentences of their own, not one that moves words across.
        EXPECT_NE(translated.find("<title>Ayuda</title> <h1>Ayuda</h1> <p>"), std::string::npos) << translated;
        // The spaces around the inline tag must survive, or the emphasized word would run into its
        // neighbours. Line breaks between elements come back as single spaces, hence the "</p> "
        // at the end.
        EXPECT_NE(translated.find(" <em>"), std::string::npos) << translated;
        EXPECT_NE(translated.find("</em> "), std::string::npos) << translated;
        EXPECT_TRUE(translated.ends_with("</p> ")) << translated;
        EXPECT_EQ(translated.find("settings"), std::string::npos) << translated;
    }

} // namespace
} // namespace vu::test
