// The offline translator: its stream format, the languages its installed pairs give, and batches on
// the real translator (where Apertium's English-Spanish pair is installed) and on stand-ins that
// die, hang or answer wrongly.

#include "platform/services/ApertiumFormat.h"
#include "platform/services/ApertiumTranslationService.h"

#include "platform/runloop/ManualClock.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/RunLoop.h"
#include "support/RunUntil.h"
#include "support/StandInTranslator.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vu::test {
namespace {

    using platform::ApertiumFormat;
    using platform::ApertiumTranslationService;
    using platform::TranslationSession;

    // The number passed in, 7 here, becomes the [vu-7] block at the front, by which reformat later
    // tells whose answer it holds. Square brackets hold blanks that Apertium passes through
    // untranslated, so placeholders, tags and line breaks travel inside them. The added ". []"
    // closes the last sentence and can be told from a period of the text itself.
    TEST(ApertiumFormat, PutsWhatMustComeBackUnchangedIntoBlocksAndEscapesTheStreamsCharacters)
    {
        struct Case {
            std::string_view text;
            std::string_view stream;
        };
        // In "%2$ld," the block ends before the comma, which stays text, while "100% done" has no
        // placeholder at all. A bracketed number such as [3] is kept whole in a block, but [x] is
        // only escaped and may be translated inside. A single newline goes into a block and the
        // sentence runs on; an empty line first gets ". []", so the words on its two sides are not
        // translated as one sentence.
        const Case cases[] = {
            { "Open %@ now", "[vu-7]Open [%\\@] now. []" },
            { "%1$@ of %2$ld, %.1f%% and %-5d", "[vu-7][%1\\$\\@] of [%2\\$ld], [%.1f][%%] and [%-5d]. []" },
            { "100% done", "[vu-7]100% done. []" },
            { "The caches take #c#. %version% {{URL}}", "[vu-7]The caches take [#c#]. [%version%] [\\{\\{URL\\}\\}]. []" },
            { "<0>Hello<12>world [3] [x]", "[vu-7][\\<0\\>]Hello[\\<12\\>]world [\\[3\\]] \\[x\\]. []" },
            { "a/b ^c$ @d \\e {f} <g> ~h # *", "[vu-7]a\\/b \\^c\\$ \\@d \\\\e \\{f\\} \\<g\\> [~]h # *. []" },
            { "one\ntwo\n\nthree", "[vu-7]one[\n]two. [][\n\n]three. []" },
            // Two of a document's tags in a row end a sentence (once, and not before the first
            // words); a single one does not.
            { "<0><1>Help<2>[3]<4>Open the <5>gear<6>.<7><8>",
                "[vu-7][\\<0\\>][\\<1\\>]Help. [][\\<2\\>][\\[3\\]][\\<4\\>]Open the [\\<5\\>]gear[\\<6\\>].. [][\\<7\\>][\\<8\\>]. []" },
            { "a %@%d <0>%@<1>", "[vu-7]a [%\\@][%d] [\\<0\\>][%\\@][\\<1\\>]. []" },
            { "", "[vu-7]. []" },
        };
        for (const auto& test : cases)
            EXPECT_EQ(ApertiumFormat::deformat(test.text, 7), test.stream) << test.text;
    }

    // Shows that deformat and reformat are inverses when the translator changes nothing, provided
    // both get the same number. The text "ends with a period." leaves deformat with two periods at
    // its end, its own and the added one, and reformat may take away only the last. The empty text
    // and the outer spaces have to survive too.
    TEST(ApertiumFormat, AnUntranslatedStreamComesBackAsItsText)
    {
        for (std::string_view text : { "Open %@ now.", "Wait... really?", "%1$@ of %2$@ <0>x<1> [2] ~ #c# {{URL}}",
                 "a\\b [c] ^d$ /e/ @f {g}", "one\ntwo\n\nthree.", "<0><1>Help<2><3>Open.<4><5>", "  spaced  ", "ends with a period.", "" })
            EXPECT_EQ(ApertiumFormat::reformat(ApertiumFormat::deformat(text, 3), 3), text);
    }

    TEST(ApertiumFormat, RefusesAnAnswerOfAnotherTextOrOneThatIsBroken)
    {
        // The sentence end comes back with its blank, or without it where the pair dropped it.
        EXPECT_EQ(ApertiumFormat::reformat("[vu-2]Abrir [%\\@] ahora. []", 2), "Abrir %@ ahora");
        EXPECT_EQ(ApertiumFormat::reformat("[vu-2]Abrir [%\\@] ahora.[]", 2), "Abrir %@ ahora");
        EXPECT_EQ(ApertiumFormat::reformat("[vu-2]¿Sí?. []", 2), "¿Sí?");
        EXPECT_EQ(ApertiumFormat::reformat("[vu-2]Uno.  []", 2), "Uno.  ") << "two blanks are the text's own";
        EXPECT_EQ(ApertiumFormat::reformat("[vu-2]Uno\\. []", 2), "Uno. ") << "an escaped period is the text's own";
        // The sentence end is missing here, which is not an error; the period inside the text has
        // no block after it and stays.
        EXPECT_EQ(ApertiumFormat::reformat("[vu-2]Fin. Sin marca", 2), "Fin. Sin marca");
        // In order: another text's number, no number, a block left open, a backslash with nothing
        // after it, bytes that are not UTF-8, and nothing at all. Each gives no value instead of a
        // partly read text.
        for (std::string_view answer : { "[vu-3]Abrir.[]", "Abrir.[]", "[vu-2]Abrir [%@", "[vu-2]Abrir\\",
                 "[vu-2]Abrir \xff\xfe.[]", "" })
            EXPECT_FALSE(ApertiumFormat::reformat(answer, 2)) << answer;
    }

    TEST(ApertiumTranslationService, OffersTheLanguagesOfTheInstalledPairsFromEnglish)
    {
        TemporaryFolder modes("vu-apertium-modes");
        platform::ApertiumTranslationService::Configuration configuration { .modesFolder = modes.path() };
        // The folder exists but holds no mode files yet, so this is the case of Apertium without a
        // usable pair.
        EXPECT_EQ(ApertiumTranslationService::createIfInstalled(configuration), nullptr) << "no pair, no translator";

        // Pairs into English, variants and the pairs that are not offered stand beside them; only
        // the chosen modes count.
        for (auto mode : { "eng-spa", "spa-eng", "eng-cat_valencia", "eng-hbs_HR", "eng-hbs_BS", "eng-hbs_SR", "en-eo-bytecode" })
            ASSERT_TRUE(writeFile(modes / (std::string(mode) + ".mode"), "pipeline\n"));
        // Created only after the files are written, since the installed pairs are looked for in
        // this folder.
        auto service = ApertiumTranslationService::createIfInstalled(configuration);
        ASSERT_TRUE(service);
        std::vector<std::string> codes;
        for (const auto& language : service->supportedLanguages()) {
            EXPECT_FALSE(language.region);
            codes.push_back(language.languageCode.value_or(""));
        }
        // English comes first as the source of the pairs. The file eng-cat_valencia does not stand
        // for Catalan, nor en-eo-bytecode for Esperanto, so Spanish is the only target found.
        EXPECT_EQ(codes, (std::vector<std::string> { "en", "es" }));

        struct Case {
            std::string_view source;
            std::string_view target;
            platform::LanguageAvailabilityStatus status;
        };
        using enum platform::LanguageAvailabilityStatus;
        // Regions are set aside, so en-US to es-MX is answered by eng-spa. The direction counts:
        // spa-eng is in the folder, yet es to en is unsupported. English to itself is no pair
        // either.
        const Case cases[] = {
            { "en", "es", installed },
            { "en-US", "es-MX", installed },
            { "en", "hr", unsupported },
            { "en", "bs", unsupported },
            { "en", "ca", unsupported },
            { "en", "sr", unsupported },
            { "es", "en", unsupported },
            { "en", "en", unsupported },
        };
        for (const auto& test : cases)
            EXPECT_EQ(service->status(test.source, test.target), test.status) << test.source << " " << test.target;
    }

    // What a batch delivered: the responses in order, then the end.
    struct Batch {
        std::vector<TranslationSession::Response> responses;
        // Two levels with different meanings: the outer one is empty while the batch runs, and the
        // inner one is empty when it ended well and holds the error when it did not. Tests
        // therefore check batch.end first and *batch.end after it.
        std::optional<std::optional<platform::Error>> end;

        std::vector<std::string> texts() const
        {
            std::vector<std::string> result;
            for (const auto& response : responses)
                result.push_back(response.targetText);
            return result;
        }
    };

    std::vector<TranslationSession::Request> requests(std::initializer_list<std::string_view> texts)
    {
        std::vector<TranslationSession::Request> result;
        // The size is read before the new entry is in, so the keys count from 0: three texts get
        // key0, key1 and key2. The tests use them to tie a response to its request.
        for (auto text : texts)
            result.push_back({ std::string(text), fmt::format("key{}", result.size()) });
        return result;
    }

    // The callbacks write into the caller's batch, so it must outlive the session. The caller must
    // also hold on to the returned session, because destroying it ends the translator and stops
    // the delivery.
    std::unique_ptr<TranslationSession> start(platform::TranslationService& service, std::string target,
        std::vector<TranslationSession::Request> batchRequests, Batch& batch)
    {
        auto session = service.makeSession({ "en", std::move(target) });
        session->translations(
            std::move(batchRequests), [&batch](const TranslationSession::Response& response) { batch.responses.push_back(response); },
            [&batch](std::optional<platform::Error> error) { batch.end = std::move(error); });
        return session;
    }

    // Keeps the session alive until the end has arrived. If the wait fails, the batch comes back
    // with end still empty, which is why callers assert batch.end before they look inside it.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    Batch translate(platform::TranslationService& service, std::string target, std::vector<TranslationSession::Request> batchRequests)
    {
        Batch batch;
        auto session = start(service, std::move(target), std::move(batchRequests), batch);
        EXPECT_TRUE(runUntil([&] { return batch.end.has_value(); }));
        return batch;
    }

    TEST(ApertiumTranslationService, TranslatesEachTextOfABatchIntoSpanishWithItsOwnAnswer)
    {
        VU_REQUIRE_SPANISH_TRANSLATOR(translator);
        auto batch = translate(*translator, "es",
            requests({ "The download has finished.", "Do you want to download \"%@\"?\n\nThe file is large.",
                "Open %1$@ in %2$@", "<0>Help<1>The settings of the browser [0]", "The caches take #c#.",
                "Fnurglewidgets synchronise the xyzzy toolbar", "" }));

        ASSERT_TRUE(batch.end);
        EXPECT_EQ(*batch.end, std::nullopt);
        // Seven requests give seven responses, the empty text included, and the loop below shows
        // by their keys that they come in order.
        ASSERT_EQ(batch.responses.size(), 7U);
        for (std::size_t index = 0; index < batch.responses.size(); ++index)
            EXPECT_EQ(batch.responses[index].clientIdentifier, fmt::format("key{}", index));
        // The full sentence is compared, so a doubled period from the added sentence end would
        // show.
        EXPECT_EQ(batch.responses[0].targetText, "La descarga ha acabado.");
        EXPECT_EQ(batch.responses[1].sourceText, "Do you want to download \"%@\"?\n\nThe file is large.");
        // The quotes, the placeholder and the empty line are searched for as one piece, so nothing
        // may slip in between them or change places.
        EXPECT_NE(batch.responses[1].targetText.find("\"%@\"?\n\n"), std::string::npos) << batch.responses[1].targetText;
        // The second paragraph is a sentence of its own, and its own period must still be there
        // once the added one is removed.
        EXPECT_TRUE(batch.responses[1].targetText.ends_with(" es grande.")) << batch.responses[1].targetText;
        EXPECT_NE(batch.responses[2].targetText.find("%1$@"), std::string::npos);
        EXPECT_NE(batch.responses[2].targetText.find("%2$@"), std::string::npos);
        // The tags stay on both sides of the word they enclosed, and the bracketed number below
        // stays at the very end.
        EXPECT_TRUE(batch.responses[3].targetText.starts_with("<0>Ayuda<1>")) << batch.responses[3].targetText;
        EXPECT_TRUE(batch.responses[3].targetText.ends_with(" [0]")) << batch.responses[3].targetText;
        EXPECT_NE(batch.responses[4].targetText.find("#c#."), std::string::npos) << batch.responses[4].targetText;
        // Unknown words come through as they are, without the translator's marks.
        EXPECT_NE(batch.responses[5].targetText.find("Fnurglewidgets"), std::string::npos);
        for (const auto& response : batch.responses) {
            // Counts are compared with the source and not with zero, because "%@" and "#c#"
            // contain these characters themselves. Apertium puts such marks before words it does
            // not know or cannot inflect, so a surplus means that a mark was left in.
            for (char mark : { '*', '#', '@' })
                EXPECT_EQ(std::ranges::count(response.targetText, mark), std::ranges::count(response.sourceText, mark))
                    << response.targetText;
        }
        EXPECT_EQ(batch.responses[6].targetText, "");
    }

    // Every offered pair that is installed gives whole texts: each word kept (the last one too), no
    // mark of the translator and no stand-in for a character, placeholders and tags as they were.
    TEST(ApertiumTranslationService, EveryOfferedPairGivesWholeTextsWithoutTheTranslatorsMarks)
    {
        auto translator = installedTranslator();
        // A null translator means there is nothing to test on this machine, so the test is skipped
        // rather than failed.
        if (!translator)
            GTEST_SKIP() << "Apertium is not installed (scripts/install-deps installs it)";
        // How each pair translates the last word of "Content Filtering".
        const std::pair<std::string_view, std::string_view> lastWords[] = {
            { "ca", "Filtrar" }, { "eo", "Filtranta" }, { "es", "Filtra" }, { "gl", "Filtra" },
        };
        // A pair added to kPairs makes this fail until the table has a last word for it, so that
        // no pair goes untested unnoticed.
        ASSERT_EQ(std::size(lastWords), std::size(ApertiumTranslationService::kPairs)) << "a word for every pair";
        auto texts = requests({ "Do you want to download \"%@\"?", "Content Filtering", "Open %1$@ in %2$@",
            "Synchronise the Fnurglewidgets", "Add to Bookmarks", "<0>Help<1>The settings of the browser [0]" });
        std::size_t pairsTried = 0;
        for (const auto& [code, lastWord] : lastWords) {
            // Pairs are installed one by one, so a missing one is passed over and only those
            // present are tried.
            if (translator->status("en", code) != platform::LanguageAvailabilityStatus::installed)
                continue;
            ++pairsTried;
            SCOPED_TRACE(code);
            auto batch = translate(*translator, std::string(code), texts);
            ASSERT_TRUE(batch.end);
            EXPECT_EQ(*batch.end, std::nullopt);
            ASSERT_EQ(batch.responses.size(), texts.size());
            for (const auto& response : batch.responses) {
                const auto& source = response.sourceText;
                const auto& target = response.targetText;
                // Counting equal numbers in source and target catches a lost placeholder as well
                // as a doubled one. The search goes on behind each find: the first text has one
                // "%@" and two quotes, and "%1$@" does not count as "%@" because the characters
                // differ.
                for (std::string_view kept : { "%@", "%1$@", "%2$@", "<0>", "<1>", "[0]", "\"" }) {
                    auto count = [kept](std::string_view text) {
                        std::size_t found = 0;
                        for (auto at = text.find(kept); at != std::string_view::npos; at = text.find(kept, at + kept.size()))
                            ++found;
                        return found;
                    };
                    EXPECT_EQ(count(target), count(source)) << kept << " in " << target;
                }
                // The tilde is added to the marks here; Apertium uses it for words that a later
                // step still has to join or change.
                for (char mark : { '*', '#', '@', '~' })
                    EXPECT_EQ(std::ranges::count(target, mark), std::ranges::count(source, mark)) << target;
                EXPECT_EQ(target.find("quot"), std::string::npos) << target;
            }
            // Response 1 belongs to "Content Filtering", a text without a period, whose last word
            // is the one at risk when the added sentence end is removed.
            EXPECT_NE(batch.responses[1].targetText.find(lastWord), std::string::npos) << batch.responses[1].targetText;
            // The unknown word stands last in its text and must end the translation too, with no
            // mark before it and no period after it.
            EXPECT_TRUE(batch.responses[3].targetText.ends_with("Fnurglewidgets")) << batch.responses[3].targetText;
        }
        // Without this a machine that has Apertium but none of these pairs would pass with nothing
        // checked.
        if (!pairsTried)
            GTEST_SKIP() << "no pair from English is installed";
    }

    // A translator that writes on and on without ending its answer ends the batch: the browser
    // keeps no more than a bound of it.
    TEST(ApertiumTranslationService, AnAnswerThatNeverEndsEndsTheBatchAndItsTranslator)
    {
        StandInTranslator standIn;
        auto pidFile = standIn.modesFolder() / "writer.pid";
        // The script answers the first text by sending it back, notes its shell's process number
        // and then writes the letter y without end. Newlines are removed and no zero byte follows,
        // so the second answer never finishes and only the size bound can stop it.
        auto service = standIn.service(fmt::format(
            R"(IFS= read -r -d '' text; printf '%s\0' "$text"; echo $$ > '{}'; yes | tr -d '\n')", pidFile.string()));
        auto batch = translate(*service, "es", requests({ "One", "Two" }));
        ASSERT_TRUE(batch.end);
        ASSERT_TRUE(*batch.end);
        // The bound is 1048576 bytes, 1024 times 1024, and the message has to name it.
        EXPECT_NE((*batch.end)->message.find("longer than 1048576 bytes"), std::string::npos) << (*batch.end)->message;
        // The answer that was complete before the flood is still delivered; only the second text
        // goes without.
        EXPECT_EQ(batch.texts(), std::vector<std::string> { "One" });
        // Ending the batch has to end the process as well, and that may take a moment, so it is
        // waited for. The number was written before the flood began, so the file is filled by now.
        EXPECT_TRUE(runUntil([&] { return hasProcessEnded(std::stoi(readFile(pidFile))); }));
    }

    // Answers each within its own bound are bounded together too: a translator that answers every
    // text with most of a megabyte ends the batch after the answers that fit.
    TEST(ApertiumTranslationService, AnswersTooLongTogetherEndTheBatch)
    {
        StandInTranslator standIn;
        // The script takes the sentence end off each text, adds 700000 letters x and puts the end
        // back, so every answer is well formed. One answer fits below 1048576 bytes, but two make
        // over 1400000 and pass the bound.
        auto service = standIn.service(
            R"(pad=$(head -c 700000 /dev/zero | tr '\0' x); while IFS= read -r -d '' text; do printf '%s\0' "${text%. \[\]} $pad. []"; done)");
        auto batch = translate(*service, "es", requests({ "One", "Two", "Three" }));
        ASSERT_TRUE(batch.end);
        ASSERT_TRUE(*batch.end);
        // The word "together" tells this bound from the one for a single answer, whose message is
        // otherwise alike.
        EXPECT_NE((*batch.end)->message.find("longer than 1048576 bytes together"), std::string::npos) << (*batch.end)->message;
        // One is delivered before the second answer breaks the bound, and Three is never reached.
        ASSERT_EQ(batch.texts().size(), 1U);
        EXPECT_TRUE(batch.texts()[0].starts_with("One xxx")) << batch.texts()[0].substr(0, 20);
    }

    TEST(ApertiumTranslationService, ASessionTranslatesOneBatchAfterAnother)
    {
        StandInTranslator standIn;
        auto service = standIn.service(StandInTranslator::kTranslating);
        // The session is made once, outside the loop, since using it again after a finished batch
        // is what is tested.
        auto session = service->makeSession({ "en", "eo" });
        for (auto text : { "First", "Second" }) {
            // Both callbacks refer to this turn's Batch, so the wait below has to see the end
            // before the next turn replaces it.
            Batch batch;
            session->translations(
                requests({ text }), [&batch](const TranslationSession::Response& response) { batch.responses.push_back(response); },
                [&batch](std::optional<platform::Error> error) { batch.end = std::move(error); });
            ASSERT_TRUE(runUntil([&] { return batch.end.has_value(); }));
            EXPECT_EQ(*batch.end, std::nullopt) << text;
            EXPECT_EQ(batch.texts(), std::vector<std::string> { std::string(text) + " (translated)" });
        }
    }

    TEST(ApertiumTranslationService, APairThatIsNotInstalledEndsTheBatchWithAnError)
    {
        StandInTranslator standIn;
        // Takes away the Catalan mode before the service is made, so the request names a language
        // the service otherwise knows but has no file for.
        std::filesystem::remove(standIn.modesFolder() / "eng-cat.mode");
        // The service is a temporary that lives until the whole statement is done, which covers
        // the translation that runs inside translate.
        auto batch = translate(*standIn.service(StandInTranslator::kTranslating), "ca", requests({ "Hello" }));
        // Checks both levels: the batch has ended, and it ended with an error. A session can
        // therefore be made for such a pair, and the failure arrives through the callback.
        ASSERT_TRUE(batch.end && *batch.end);
        EXPECT_TRUE(batch.responses.empty());
    }

    TEST(ApertiumTranslationService, RunsOneProcessForABatchAndTheModeOfItsLanguage)
    {
        StandInTranslator standIn;
        auto runs = standIn.modesFolder() / "runs";
        // Each start of the script adds a line with its first argument, so the file shows how
        // often a process was started and with which mode.
        auto service = standIn.service(fmt::format("echo \"$1\" >> '{}'; {}", runs.string(), StandInTranslator::kTranslating));
        auto batch = translate(*service, "gl", requests({ "One", "Two %@", "Three" }));
        ASSERT_TRUE(batch.end);
        EXPECT_EQ(*batch.end, std::nullopt);
        EXPECT_EQ(batch.texts(), (std::vector<std::string> { "One (translated)", "Two %@ (translated)", "Three (translated)" }));
        // Three texts leave exactly one line, so one process served them all. The path shows that
        // the mode was chosen by the target language, here en-gl.mode.
        EXPECT_EQ(readFile(runs), (standIn.modesFolder() / "en-gl.mode").string() + "\n");
    }

    // A translator that dies or answers wrongly ends the batch with an error; what came before stays.
    TEST(ApertiumTranslationService, ATranslatorThatDiesOrAnswersWronglyEndsTheBatchAfterItsGoodAnswers)
    {
        struct Case {
            const char* name;
            std::string script;
            // How many answers must have been delivered before the error; the batch has three
            // texts, so 3 means that all were translated and the batch still failed.
            std::size_t goodAnswers;
        };
        // The texts are numbered from 0, so [vu-1] is due second and [vu-3] belongs to no text of
        // this batch. Where a script ends in cat it stays alive and reads on, so the error has to
        // come from the bad answer and not from an exit. After three good answers an exit code of
        // 3, a fourth answer or a few bytes without their closing zero still turn the end into an
        // error.
        const Case cases[] = {
            { "killed", StandInTranslator::killedAfter(2), 2 },
            { "ends early", R"(IFS= read -r -d '' text; printf '%s\0' "$text")", 1 },
            { "fails after answering", std::string(StandInTranslator::kTranslating) + "; exit 3", 3 },
            { "one answer too many", std::string(StandInTranslator::kTranslating) + R"(; printf '[vu-3]more.[]\0')", 3 },
            { "an answer after its last", std::string(StandInTranslator::kTranslating) + R"(; printf '[vu-3]more')", 3 },
            { "not UTF-8", R"(IFS= read -r -d '' text; printf '%s\0' "$text"; printf '[vu-1]\xff\xfe\0'; cat >/dev/null)", 1 },
            { "another text's answer", R"(IFS= read -r -d '' text; printf '%s\0' "$text"; printf '[vu-2]x.[]\0'; cat >/dev/null)", 1 },
            { "a missing program", "exec /nonexistent/apertium-tool", 0 },
        };
        StandInTranslator standIn;
        for (const auto& test : cases) {
            // Each case gets a service with its own script, while the folder of modes is shared by
            // all of them.
            auto batch = translate(*standIn.service(test.script), "es", requests({ "One", "Two", "Three" }));
            ASSERT_TRUE(batch.end) << test.name;
            // Looks at the inner optional: that the batch ended is asserted above, and here it
            // must have ended with an error.
            EXPECT_TRUE(*batch.end) << test.name;
            EXPECT_EQ(batch.responses.size(), test.goodAnswers) << test.name;
        }
    }

    TEST(ApertiumTranslationService, ATranslatorSilentForLongerThanTheBoundIsEndedWithWhatItStarted)
    {
        // Time stands still until the test moves it, so the 30 seconds pass without waiting and a
        // slow machine cannot reach the bound early.
        platform::ManualClock clock;
        StandInTranslator standIn;
        auto pidFile = standIn.modesFolder() / "helper.pid";
        // Answers the first text, then starts a sleep in the background, records its process
        // number and waits for it. The silence thus begins after one good answer, with a second
        // process running below the shell.
        auto service = standIn.service(
            fmt::format(R"(IFS= read -r -d '' text; printf '%s\0' "$text"; sleep 600 & echo $! > '{}'; wait)", pidFile.string()),
            std::chrono::seconds(30));
        Batch batch;
        auto session = start(*service, "es", requests({ "One", "Two" }), batch);
        // Both conditions are needed: the answer is sent before the number is written, and stoi
        // throws on an empty text.
        ASSERT_TRUE(runUntil([&] { return batch.responses.size() == 1 && !readFile(pidFile).empty(); }));
        auto helper = std::stoi(readFile(pidFile));

        // One second short of the bound nothing may happen; the next second makes it 30 and ends
        // the batch.
        clock.advance(std::chrono::seconds(29));
        EXPECT_FALSE(batch.end) << "the bound counts from the last answer";
        clock.advance(std::chrono::seconds(1));
        // Nothing is waited for here: the end has to be there when advance returns.
        ASSERT_TRUE(batch.end);
        ASSERT_TRUE(*batch.end);
        EXPECT_NE((*batch.end)->message.find("no answer for 30 s"), std::string::npos);
        // The number is that of the sleep and not of the shell, so ending the shell alone would
        // leave this process running for its 600 seconds.
        EXPECT_TRUE(runUntil([&] { return hasProcessEnded(helper); })) << "the pipeline's tools end with it";
    }

    TEST(ApertiumTranslationService, ASessionThatGoesEndsItsTranslatorAndDeliversNothingMore)
    {
        StandInTranslator standIn;
        auto pidFile = standIn.modesFolder() / "helper.pid";
        // This script never answers, so the batch is certainly still open when the session is
        // destroyed.
        auto service = standIn.service(fmt::format("sleep 600 & echo $! > '{}'; wait", pidFile.string()));
        Batch batch;
        auto session = start(*service, "es", requests({ "One" }), batch);
        ASSERT_TRUE(runUntil([&] { return !readFile(pidFile).empty(); }));
        auto helper = std::stoi(readFile(pidFile));
        // Destroying the session is the only thing that ends the translator here; no error and no
        // time bound are involved.
        session.reset();
        EXPECT_TRUE(runUntil([&] { return hasProcessEnded(helper); }));
        // Lets work that was already queued on the main loop run first; otherwise a late callback
        // would go unseen by the check after it.
        platform::RunLoop::main().runUntilIdle();
        // The owner gave the batch up, so it gets no end at all, not even an error.
        EXPECT_FALSE(batch.end);
    }

    // The quit is the whole process's, so it runs in a process of its own; the translator ends with it
    // though the session is still held. The process adopts the translator's orphaned tools, so that it
    // sees their end without opening a file while the translator's thread opens and closes its own
    // descriptors.
    TEST(ApertiumTranslationService, TheProcessQuitEndsARunningTranslator)
    {
        // In this style the child starts the test program anew and runs only this test, instead of
        // going on from a fork of a process that may already have threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The child's exit code carries the result: 0 when the sleep ended after the quit, 2 when
        // the script never got as far as writing its number, and 3 when the sleep was still
        // running. The session is held until the check is done, so its destruction cannot be what
        // ended the process.
        EXPECT_EXIT(
            {
                prctl(PR_SET_CHILD_SUBREAPER, 1);
                platform::ManualClock clock; // the silence bound never ends it here
                StandInTranslator standIn;
                auto pidFile = standIn.modesFolder() / "helper.pid";
                auto service = standIn.service(fmt::format("sleep 600 & echo $! > '{}'; wait", pidFile.string()));
                Batch batch;
                auto session = start(*service, "es", requests({ "One" }), batch);
                if (!runUntil([&] { return !readFile(pidFile).empty(); }))
                    std::exit(2);
                auto helper = std::stoi(readFile(pidFile));
                platform::beginProcessQuit();
                // Reaped by the pipeline's shell, or by this process once orphaned.
                bool ended = runUntil([&] {
                    // Two ways to see the end. Once orphaned, the sleep is a child of this
                    // process, and waitpid returns its number after it has died. If the shell
                    // collected it first, waitpid finds no such child, and kill with signal 0,
                    // which only asks whether the process exists, fails with ESRCH.
                    return waitpid(helper, nullptr, WNOHANG) == helper || (kill(helper, 0) == -1 && errno == ESRCH);
                });
                session.reset();
                std::exit(ended ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
    }

} // namespace
} // namespace vu::test
