/*
 * Checks how a document is split for the translator and put together again, and which file a
 * caller gets for a document in the chosen language. A shipped document is given as it is; for a
 * translated language the first request returns the English file and starts a translation, and
 * later requests return the stored copy. The tests follow this through the files on disk, the
 * batches the translator received and the notifications posted. Work runs on after a request
 * returns, so they settle before looking at its outcome.
 */
#include "LocaleTestSupport.h"

#include "foundation/locale/TranslationPlaceholders.h"

namespace vu::test {
namespace {

    struct SplitCase {
        const char* html;
        const char* text;
        PlaceholderTable placeholders;
        // What restoring the untouched text gives back: white space after a tag shrinks to
        // one space, white space after a region goes.
        const char* restored;
    };

    TEST(TranslationPlaceholders, KeepTagsAndProtectedRegionsAwayFromTheTranslator)
    {
        // Tags and protected regions share one counter: in the third case the region is [0] and
        // the tags go on with <1>. White space after a tag moves into its entry as one space, so
        // "</b> world" becomes "<1>world" with "</b> " in the table. The comment marks around a
        // region are dropped and its inner double space stays. A tag that is never closed, as in
        // "a <b", runs to the end of the text.
        const SplitCase cases[] = {
            { "<b>Hello</b> world", "<0>Hello<1>world", { { "<0>", "<b>" }, { "<1>", "</b> " } },
                "<b>Hello</b> world" },
            { "<p>Hi</p>\n\n  <p>Yo</p>", "<0>Hi<1><2>Yo<3>",
                { { "<0>", "<p>" }, { "<1>", "</p> " }, { "<2>", "<p>" }, { "<3>", "</p>" } }, "<p>Hi</p> <p>Yo</p>" },
            { "Run <!--[--><code>make  all</code><!--]--> now <i>x</i>", "Run [0]now <1>x<2>",
                { { "[0]", "<code>make  all</code>" }, { "<1>", "<i>" }, { "<2>", "</i>" } },
                "Run <code>make  all</code>now <i>x</i>" },
            { "a <b", "a <0>", { { "<0>", "<b" } }, "a <b" },
            { "plain text", "plain text", {}, "plain text" },
        };
        for (const auto& [html, text, placeholders, restored] : cases) {
            auto split = splitHTMLForTranslation(html);
            EXPECT_EQ(split.text, text) << html;
            EXPECT_EQ(split.placeholders, placeholders) << html;
            // Restores the split text untranslated, so any difference from the input comes from
            // splitting and restoring alone.
            EXPECT_EQ(restoreTranslationPlaceholders(split.text, split.placeholders), restored) << html;
        }
        // No text stays no text, even with entries in the table.
        EXPECT_EQ(restoreTranslationPlaceholders(std::nullopt, { { "<0>", "<b>" } }), std::nullopt);
    }

    // Ships Help in English and German but Notes in English only, and offers "nl", which has no
    // documents of its own and so needs translation.
    class LocalizedDocumentTest : public LocaleTest {
    protected:
        void SetUp() override
        {
            LocaleTest::SetUp();
            writeResource("en.lproj/Help.html", "<p>Hello</p> <!--[--><pre>keep  me</pre><!--]-->");
            writeResource("de.lproj/Help.html", "<p>Hallo</p>");
            writeResource("en.lproj/Notes.txt", "Some notes\nin two lines");
            // With this table already stored, the tests count on setLanguage("nl") starting no
            // batch: the one they expect is the document's.
            writeTranslatedTable("nl", { { "Hello", "Hallo daar" } });
            offerLanguages({ { "nl", std::nullopt } });
        }

        // Asks the shared manager, so makeManager() has to come first. "u1" is the object expected
        // back in "localeHasChanged", and true allows a translation to start.
        std::optional<std::filesystem::path> document(std::string_view name = "Help", std::string_view extension = "html")
        {
            return LocaleManager::shared().localizedDocument(name, extension, "u1", m_host.get(), true);
        }
        std::filesystem::path translatedCopy(std::string_view name = "nl-Help.html") const
        {
            return languagesFolder() / name;
        }

        std::shared_ptr<platform::ViewController> m_host = std::make_shared<platform::ViewController>();
    };

    TEST_F(LocalizedDocumentTest, GivesTheShippedDocumentOfAShippedLanguage)
    {
        auto& manager = makeManager({ "de" });
        LocaleNotificationRecorder recorder;
        EXPECT_EQ(document(), resources() / "de.lproj" / "Help.html") << "the system's preferred localization";
        manager.setLanguage("en");
        EXPECT_EQ(document(), resources() / "en.lproj" / "Help.html");
        // Gives a translation started by mistake the time to announce itself before the count is
        // taken.
        settle();
        EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 0U);
        EXPECT_EQ(document("Missing"), std::nullopt);
    }

    TEST_F(LocalizedDocumentTest, TranslatesADocumentOnceAndThenGivesTheCopy)
    {
        auto& manager = makeManager();
        manager.setLanguage("nl");
        // Made after the language change, so the postings it holds come from the document
        // requests.
        LocaleNotificationRecorder recorder;

        EXPECT_EQ(document(), resources() / "en.lproj" / "Help.html");
        EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 1U) << "posted before the call returns";
        settle();

        // The translator saw "<0>Hello<1>[2]" as a single request, hence one "nl:" in front. The
        // tags and the region are back, without the marks around the region.
        EXPECT_EQ(readFile(translatedCopy()), "nl:<p>Hello</p> <pre>keep  me</pre>");
        ASSERT_EQ(m_translator->startedBatches.size(), 1U);
        EXPECT_EQ(m_translator->startedBatches[0].requests[0].clientIdentifier, "html");
        EXPECT_EQ(recorder.objects(LocaleManager::kLocaleHasChanged), std::vector<platform::NotificationObject> { "u1" });
        EXPECT_EQ(document(), translatedCopy());
    }

    TEST_F(LocalizedDocumentTest, TranslatesOtherDocumentsAsOnePlainText)
    {
        auto& manager = makeManager();
        manager.setLanguage("nl");
        document("Notes", "txt");
        settle();
        ASSERT_EQ(m_translator->startedBatches.size(), 1U);
        // The identifier tells the two kinds of document apart. The line break stays inside the
        // one request, so the copy has a single "nl:" at its start.
        EXPECT_EQ(m_translator->startedBatches[0].requests[0].clientIdentifier, "text");
        EXPECT_EQ(readFile(translatedCopy("nl-Notes.txt")), "nl:Some notes\nin two lines");
    }

    TEST_F(LocalizedDocumentTest, DoesNotQueueADocumentThatIsBeingTranslated)
    {
        // Holding the batch keeps the translation unfinished while the document is asked for a
        // second time.
        m_translator->holdsBatches = true;
        auto& manager = makeManager();
        manager.setLanguage("nl");
        LocaleNotificationRecorder recorder;

        document();
        document();
        settle();
        EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 1U);

        m_translator->releaseHeldBatches();
        settle();
        // Still one after the release, so the second request was not put off until later either.
        EXPECT_EQ(m_translator->startedBatches.size(), 1U);
        EXPECT_TRUE(std::filesystem::exists(translatedCopy()));
    }

    TEST_F(LocalizedDocumentTest, TriesAgainAfterAFailedTranslation)
    {
        // A refused target makes the translation fail without a held batch or an error from the
        // model.
        m_translator->unsupportedTargets = { "nl" };
        auto& manager = makeManager();
        manager.setLanguage("nl");
        LocaleNotificationRecorder recorder;
        document();
        settle();
        document();
        settle();
        // The start is announced for each attempt although the target is refused. A second one
        // shows that the failed document no longer counts as being translated.
        EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 2U);
        EXPECT_FALSE(std::filesystem::exists(translatedCopy()));
    }

    // A copy that cannot be stored is logged, and the screen that waits for it is told: asked again
    // while the batch ends, it gets the shipped document and no second translation (a screen
    // reloads on "localeHasChanged"). A later call tries again.
    TEST_F(LocalizedDocumentTest, ACopyThatCannotBeStoredIsLoggedAndTheScreenGetsTheShippedDocument)
    {
        m_translator->holdsBatches = true;
        auto& manager = makeManager();
        manager.setLanguage("nl");
        LocaleNotificationRecorder recorder;
        std::vector<std::optional<std::filesystem::path>> reloads;
        // Asks for the document from within the notification, as a waiting screen would, while the
        // ending batch is still being dealt with.
        auto reload = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(LocaleManager::kLocaleHasChanged), [&](const platform::Notification&) { reloads.push_back(document()); });
        document();
        // Lets the batch reach the translator, where it is held, before the folder is taken away.
        settle();
        // The languages folder cannot be written while the translation runs: a file took its place.
        auto folder = languagesFolder();
        // Moved aside and not deleted, so that the stored "nl" table can come back afterwards.
        std::filesystem::rename(folder, m_root / "Languages aside");
        ASSERT_TRUE(writeFile(folder, "not a folder"));

        // Capturing starts before the release, because storing is tried while the batch is being
        // delivered and settled.
        testing::internal::CaptureStderr();
        m_translator->releaseHeldBatches();
        settle();
        auto log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(translatedCopy().string()), std::string::npos) << log;
        EXPECT_EQ(recorder.objects(LocaleManager::kLocaleHasChanged), std::vector<platform::NotificationObject> { "u1" });
        // The real folder returns before the next check, which would otherwise look for the copy
        // beneath a plain file.
        std::filesystem::remove(folder);
        std::filesystem::rename(m_root / "Languages aside", folder);
        EXPECT_FALSE(std::filesystem::exists(translatedCopy()));
        // Exactly one entry: the reload got the shipped file and did not set off another round of
        // translation and notification.
        EXPECT_EQ(reloads, (std::vector<std::optional<std::filesystem::path>> { resources() / "en.lproj" / "Help.html" }));
        EXPECT_EQ(m_translator->startedBatches.size(), 1U);
        EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 1U) << "no notice of a translation for the reload";

        // Ends the observing, so that the request below is the only one and the second start can
        // be put down to it.
        reload.reset();
        EXPECT_EQ(document(), resources() / "en.lproj" / "Help.html");
        EXPECT_EQ(recorder.count(LocaleManager::kStartTranslation), 2U) << "a later call tries again";
    }

    TEST_F(LocalizedDocumentTest, NamesTheCopyWithoutTranslatingWhenAskedSo)
    {
        auto& manager = makeManager();
        manager.setLanguage("nl");
        LocaleNotificationRecorder recorder;
        // The path is given although no file is there yet; with false as the last argument the
        // caller learns where the copy would be.
        EXPECT_EQ(manager.localizedDocument("Help", "html", std::nullopt, nullptr, false), translatedCopy());
        settle();
        EXPECT_TRUE(recorder.postings.empty());
    }

} // namespace
} // namespace vu::test
