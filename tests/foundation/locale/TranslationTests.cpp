/*
 * Drives the locale manager's translation batches and language loads against a fake translator
 * whose behaviour each test sets up: it can refuse targets, hold batches back, answer only some
 * texts or fail at the end. The first group calls translate and records what its handler receives,
 * where a pair of empty values marks the end of a batch. The second group builds on the first and
 * loads whole languages, checking the progress alert, the stored table and the notifications
 * together. The translator's switches are shared state and must be set before the batch they are
 * meant for. Checks on later work come after settle(), and a held batch needs releaseHeldBatches()
 * first.
 */
#include "LocaleTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/FileSystem.h"

#include <fmt/format.h>

namespace vu::test {
namespace {

    using Result = std::pair<std::optional<std::string>, std::optional<std::string>>;

    class TranslationTest : public LocaleTest {
    protected:
        // The returned handler keeps a reference to the vector and runs after this method has
        // returned, so the vector must outlive the batch. An end is recorded like any other
        // result, which lets tests check that it comes last and only once.
        TranslationResultHandler recordInto(std::vector<Result>& results)
        {
            return [&results](const std::optional<std::string>& identifier, const std::optional<std::string>& text) {
                results.emplace_back(identifier, text);
            };
        }

        // The manager is handed only the raw pointer, so the fixture keeps the host alive through
        // the test.
        std::shared_ptr<platform::ViewController> m_host = std::make_shared<platform::ViewController>();
    };

    TEST_F(TranslationTest, EndsAtOnceWithoutTranslationOrAPlaceToRunIt)
    {
        auto& manager = makeManager();
        LocaleNotificationRecorder recorder;
        std::vector<Result> results;

        manager.translate({ { "Hello", "Hello" } }, "nl", nullptr, recordInto(results));
        // Checked before settle(), so the end must arrive inside the call itself.
        EXPECT_EQ(results, (std::vector<Result> { { std::nullopt, std::nullopt } })) << "no window to host the view";

        // The second way out: a host is given, but the system version is set to one without
        // translation.
        setSystemVersionOverride(OperatingSystemVersion { 17, 0, 0 });
        manager.translate({ { "Hello", "Hello" } }, "nl", m_host.get(), recordInto(results));
        EXPECT_EQ(results.size(), 2U);
        settle();
        // Neither call gets as far as a start, so there is no start or end notification. An
        // unsupported pair, in the next test, does post both.
        EXPECT_TRUE(recorder.postings.empty());
        EXPECT_TRUE(m_translator->startedBatches.empty());
    }

    TEST_F(TranslationTest, EndsAnUnsupportedPairWithoutShowingAView)
    {
        m_translator->unsupportedTargets = { "tlh" };
        auto& manager = makeManager();
        LocaleNotificationRecorder recorder;
        std::vector<Result> results;

        manager.translate({ { "Hello", "Hello" } }, "tlh", m_host.get(), recordInto(results));
        settle();

        EXPECT_EQ(results, (std::vector<Result> { { std::nullopt, std::nullopt } }));
        // The start is posted although no batch reaches the translator, so the end must follow it;
        // an observer that shows activity between the two would otherwise never stop.
        ASSERT_EQ(recorder.postings.size(), 2U);
        EXPECT_EQ(recorder.postings[0].name, LocaleManager::kStartTranslation);
        EXPECT_EQ(recorder.postings[1].name, LocaleManager::kEndTranslation);
        EXPECT_TRUE(m_host->children().empty());
        EXPECT_TRUE(m_translator->startedBatches.empty());
    }

    TEST_F(TranslationTest, DeliversEveryResultWithItsKeyThenTheEnd)
    {
        auto& manager = makeManager();
        LocaleNotificationRecorder recorder;
        std::vector<Result> results;

        manager.translate({ { "Hello", "Hello" }, { "Bye", "Goodbye" } }, "nl", m_host.get(), recordInto(results));
        settle();

        // The fake answers with the target's code and the text. "Bye" comes back as "nl:Goodbye",
        // which shows that the text is translated while the key only labels the result.
        EXPECT_EQ(results,
            (std::vector<Result> { { "Hello", "nl:Hello" }, { "Bye", "nl:Goodbye" }, { std::nullopt, std::nullopt } }));
        EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 1U);
        // One for each call of the handler: two texts and the end make three, against a single
        // start.
        EXPECT_EQ(recorder.count(LocaleManager::kEndTranslation), 3U);
        ASSERT_EQ(m_translator->startedBatches.size(), 1U);
        EXPECT_EQ(m_translator->startedBatches[0].configuration.source, "en");
        EXPECT_EQ(m_translator->startedBatches[0].configuration.target, "nl");
        EXPECT_TRUE(m_host->children().empty());
        EXPECT_EQ(manager.hostingController(), nullptr);
    }

    TEST_F(TranslationTest, RunsTheViewOutOfSightInTheHostWhileTheBatchRuns)
    {
        // Holding the batch keeps its view in the host long enough to be looked at.
        m_translator->holdsBatches = true;
        auto& manager = makeManager();
        std::vector<Result> results;
        manager.translate({ { "Hello", "Hello" } }, "nl", m_host.get(), recordInto(results));
        settle();

        ASSERT_EQ(m_host->children().size(), 1U);
        EXPECT_EQ(m_host->children()[0].get(), manager.hostingController());
        // The view is part of the host's view tree but lies far to the side, where it cannot be
        // seen.
        EXPECT_EQ(manager.hostingController()->view().frame().origin.x, 5000);
        EXPECT_EQ(manager.hostingController()->view().superview(), &m_host->view());

        // An error after the last answer takes nothing back: the delivered text stays, and the
        // batch closes with the same end mark as a successful one.
        m_translator->failsAtTheEnd = true;
        m_translator->releaseHeldBatches();
        settle();
        EXPECT_EQ(results, (std::vector<Result> { { "Hello", "nl:Hello" }, { std::nullopt, std::nullopt } }));
        EXPECT_TRUE(m_host->children().empty());
        EXPECT_TRUE(m_host->view().subviews().empty());
    }

    TEST_F(TranslationTest, RunsOneBatchAtATime)
    {
        m_translator->holdsBatches = true;
        auto& manager = makeManager();
        std::vector<Result> first;
        std::vector<Result> second;
        manager.translate({ { "A", "First" } }, "nl", m_host.get(), recordInto(first));
        manager.translate({ { "B", "Second" } }, "sv", m_host.get(), recordInto(second));
        settle();
        EXPECT_EQ(m_translator->startedBatches.size(), 1U) << "the second batch waits for the first";

        // Ends the first batch and lets the second start. The translator still holds batches, so
        // the second one stops there and has no results yet.
        m_translator->releaseHeldBatches();
        settle();
        EXPECT_EQ(first, (std::vector<Result> { { "A", "nl:First" }, { std::nullopt, std::nullopt } }));
        ASSERT_EQ(m_translator->startedBatches.size(), 2U);
        EXPECT_TRUE(second.empty());
        // The host is shared by both batches, so cleaning up after the first may remove only its
        // own view.
        EXPECT_EQ(m_host->children().size(), 1U) << "the first batch's end leaves the second batch's view";

        m_translator->releaseHeldBatches();
        settle();
        EXPECT_EQ(second, (std::vector<Result> { { "B", "sv:Second" }, { std::nullopt, std::nullopt } }));
        EXPECT_TRUE(m_host->children().empty());
    }

    // Adds to the translation fixture what a load needs: an English table of a chosen size,
    // languages on offer and a presenter that records the progress alerts.
    class LanguageLoadTest : public TranslationTest {
    protected:
        // An English table of `count` keys and a loadable language "nl".
        LocaleManager& makeManagerForLoading(std::size_t count)
        {
            platform::Dictionary english { { "LoadLanguage", "Loading language" } };
            // Counting starts at the table's present size, so the total comes out as `count`. For
            // 6, LoadLanguage is joined by Key001 to Key005; the three digits keep the keys in
            // numeric order when sorted.
            for (std::size_t index = english.size(); index < count; ++index)
                english[fmt::format("Key{:03}", index)] = fmt::format("Text {}", index);
            writeTable("en", english);
            // The languages are offered before the manager is made, so they are in its list from
            // the start.
            offerLanguages({ { "es", std::nullopt }, { "nl", std::nullopt }, { "sv", std::nullopt } });
            auto& manager = makeManager();
            manager.setProgressAlertPresenter(&m_alerts);
            return manager;
        }

        std::optional<bool> load(LocaleManager& manager)
        {
            // Stays empty if the handler is not called, which fails a comparison with true as well
            // as with false.
            std::optional<bool> completion;
            manager.setLanguage("nl", "u1", m_host.get(), [&](bool applied) { completion = applied; });
            settle();
            return completion;
        }

        // Whether this file exists is how the tests tell a stored load from a discarded one.
        std::filesystem::path storedTable() const { return languagesFolder() / "nl.strings"; }

        FakeProgressAlertPresenter m_alerts;
    };

    struct ThresholdCase {
        std::size_t keys;
        std::size_t translated;
        bool succeeds;
    };

    TEST_F(LanguageLoadTest, NeedsMoreThanTwoThirdsOfTheTextsTranslated)
    {
        // Of 300 texts 200 are exactly two thirds and fail, while 201 succeed. The small table
        // pins the rounding: 3 of 5 are enough and 2 are not, as with a limit of 5 / 3 * 2 = 2 in
        // whole numbers.
        const ThresholdCase cases[] = { { 300, 201, true }, { 300, 200, false }, { 5, 3, true }, { 5, 2, false } };
        for (const auto& [keys, translated, succeeds] : cases) {
            SCOPED_TRACE(fmt::format("{} of {}", translated, keys));
            // A successful round leaves its table behind. Without this the next round would find
            // the language already translated, and the file check would see the old file.
            std::filesystem::remove(storedTable());
            m_translator->responsesPerBatch = translated;
            auto& manager = makeManagerForLoading(keys);
            EXPECT_EQ(load(manager), succeeds);
            EXPECT_EQ(std::filesystem::exists(storedTable()), succeeds);
            // Alerts pile up over the rounds, so the last one belongs to this round.
            EXPECT_EQ(m_alerts.alerts.back()->dismissCount, 1);
        }
    }

    TEST_F(LanguageLoadTest, ShowsTheShareOfTranslatedTexts)
    {
        // 15 of 300 is far below the limit, so the load fails; only its progress messages matter
        // here.
        m_translator->responsesPerBatch = 15;
        load(makeManagerForLoading(300));
        ASSERT_EQ(m_alerts.alerts.size(), 1U);
        const auto& alert = *m_alerts.alerts[0];
        EXPECT_EQ(alert.title, "Loading language");
        // The first message is there before any answer, and each of the 15 answers adds one.
        // Message 1 is 1 / 300 = 0.3% and message 15 is 15 / 300 = 5.0%.
        ASSERT_EQ(alert.messages.size(), 16U);
        EXPECT_EQ(alert.messages[1], "0.3%");
        EXPECT_EQ(alert.messages[15], "5.0%");
    }

    TEST_F(LanguageLoadTest, FailsWhenAbortedEvenWithEveryTextTranslated)
    {
        m_translator->holdsBatches = true;
        auto& manager = makeManagerForLoading(6);
        std::optional<bool> completion;
        manager.setLanguage("nl", "u1", m_host.get(), [&](bool applied) { completion = applied; });
        settle();
        ASSERT_EQ(m_alerts.alerts.size(), 1U);
        // The abort comes while the batch is held, and then all six texts are answered. The limit
        // is met, so only the abort can be the reason for the failure.
        m_alerts.alerts[0]->abortHandler();
        m_translator->releaseHeldBatches();
        settle();

        EXPECT_EQ(completion, false);
        EXPECT_FALSE(std::filesystem::exists(storedTable()));
        EXPECT_EQ(m_alerts.alerts[0]->dismissCount, 1);
        EXPECT_EQ(manager.language(), "system") << "the language in use, whose texts are shown";

        // The same choice made again loads the language.
        m_translator->holdsBatches = false;
        // The failed choice must not be remembered as the current one, or choosing it again would
        // count as no change and load nothing.
        EXPECT_EQ(load(manager), true);
        EXPECT_EQ(manager.language(), "nl");
        EXPECT_EQ(localizedString("Key001"), "nl:Text 1");
    }

    // A load that fails after another language was chosen leaves the newer choice alone.
    TEST_F(LanguageLoadTest, AFailedLoadKeepsALanguageChosenMeanwhile)
    {
        m_translator->holdsBatches = true;
        // Swedish already has a table, so choosing it needs no batch and takes effect within the
        // call, while the Dutch one is still held.
        writeTranslatedTable("sv", { { "Key001", "Text ett" } });
        auto& manager = makeManagerForLoading(6);
        std::optional<bool> completion;
        manager.setLanguage("nl", "u1", m_host.get(), [&](bool applied) { completion = applied; });
        settle();
        m_alerts.alerts.at(0)->abortHandler();
        std::optional<bool> switched;
        manager.setLanguage("sv", "u1", m_host.get(), [&](bool applied) { switched = applied; });
        EXPECT_EQ(switched, true);

        // Only now does the aborted load end. Its failure must not put back the language that was
        // in use when it began.
        m_translator->releaseHeldBatches();
        settle();
        EXPECT_EQ(completion, false);
        EXPECT_EQ(manager.language(), "sv");
        EXPECT_EQ(localizedString("Key001"), "Text ett");
    }

    TEST_F(LanguageLoadTest, EndsItsAlertWhenThePairCannotBeTranslated)
    {
        auto& manager = makeManagerForLoading(6);
        // Set only after the manager is made with "nl" on offer, so the refusal meets a load that
        // has already been chosen.
        m_translator->unsupportedTargets = { "nl" };
        LocaleNotificationRecorder recorder;
        EXPECT_EQ(load(manager), false);
        EXPECT_EQ(m_alerts.alerts.at(0)->dismissCount, 1);
        // The person's identifier is posted on failure too, so whoever waits for this change hears
        // of its end.
        EXPECT_EQ(recorder.objects(LocaleManager::kLocaleHasChanged), std::vector<platform::NotificationObject> { "u1" });
    }

    TEST_F(LanguageLoadTest, StoresAndAppliesTheLoadedLanguage)
    {
        auto& manager = makeManagerForLoading(6);
        LocaleNotificationRecorder recorder;

        EXPECT_EQ(load(manager), true);

        auto data = platform::readFile(storedTable());
        ASSERT_TRUE(data);
        // These eight bytes open a binary property list, so the table is stored in that format and
        // not as XML.
        EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
        auto stored = platform::parsePropertyList(*data);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), 6U);
        EXPECT_EQ((*stored)["Key003"].stringValue(), "nl:Text 3");

        // Once loaded, "nl" moves ahead of "es" and "sv", which still have to be loaded; index 3
        // below relies on that place.
        EXPECT_EQ(codes(manager), (std::vector<std::string> { "system", "de", "en", "nl", "es", "sv" }));
        EXPECT_EQ(manager.languages()[3].type, LanguageType::translated);
        EXPECT_EQ(manager.language(), "nl");
        EXPECT_EQ(localizedString("Key001"), "nl:Text 1");
        // Two postings in this order: one without an object, then one for the person who made the
        // choice.
        EXPECT_EQ(recorder.objects(LocaleManager::kLocaleHasChanged),
            (std::vector<platform::NotificationObject> { {}, "u1" }));
        EXPECT_EQ(m_alerts.alerts.at(0)->dismissCount, 1);
    }

    TEST_F(LanguageLoadTest, FailsWithoutAnEnglishTable)
    {
        auto& manager = makeManagerForLoading(6);
        // The table goes after the manager is made, so the load itself has to notice that there is
        // nothing to translate from.
        std::filesystem::remove(resources() / "en.lproj" / "Localizable.strings");
        LocaleNotificationRecorder recorder;
        std::optional<bool> completion;
        manager.loadLanguage("nl", "u1", m_host.get(), [&](bool applied) { completion = applied; });
        settle();
        EXPECT_EQ(completion, false);
        // The load gives up before it shows an alert or posts anything, so only the handler
        // reports the failure.
        EXPECT_TRUE(m_alerts.alerts.empty());
        EXPECT_TRUE(recorder.postings.empty());
    }

} // namespace
} // namespace vu::test
