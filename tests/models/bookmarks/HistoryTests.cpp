/*
 * Checks the browsing history and the search history: what a visit records, the grouping by day,
 * export and import, migration, suggestions and saving. Records lie oldest first, and a repeated
 * address moves to the end. A long history is read, indexed and saved on workers; visits made
 * meanwhile wait and are applied afterwards, while calls that need the history at once do the work
 * on the main loop. Holding the workers freezes such a state for inspection, and settling lets all
 * the work come in.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/History.h"
#include "models/bookmarks/SearchHistory.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/PropertyList.h"
#include "support/BusyWorkers.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    using platform::Value;

    class HistoryTest : public BookmarksTest {
    protected:
        // A visit is recorded only under a usable limit, so the fixture sets one that the short
        // tests do not reach.
        HistoryTest() { user().settings().setValue(Value(100), "historySize"); }

        History& history() { return user().history(); }
        // Without a date the visit gets the clock's current time. A date is given in seconds of
        // the reference date, the form in which the records store it.
        void visit(std::string_view address, std::string_view title = "", std::optional<double> date = std::nullopt)
        {
            std::optional<platform::Date> at;
            if (date)
                at = platform::Date::fromTimeIntervalSinceReferenceDate(*date);
            history().addVisit(platform::URL::create(address), title, at);
        }
        // Lists the addresses in stored order, which is oldest first. A record whose address is
        // not a text still takes its place in the list.
        std::vector<std::string> urls()
        {
            std::vector<std::string> list;
            for (const auto& record : history().items())
                list.emplace_back(record["url"].stringValue());
            return list;
        }
        // Builds the title the history should give a day: the local start of that day as a medium
        // date without a time. It goes by the current zone and locale, so the tests hold no fixed
        // date text.
        static std::string dayTitle(double seconds)
        {
            using Style = platform::DateFormatterStyle;
            auto zone = platform::TimeZone::current();
            return platform::localizedString(
                zone.startOfDay(platform::Date::fromTimeIntervalSinceReferenceDate(seconds)), Style::mediumStyle,
                Style::none, platform::Locale::current(), zone);
        }
    };

    TEST_F(HistoryTest, RecordsEachAddressOnceWithinTheLimit)
    {
        // Addresses of the about: kind never enter the history.
        visit("about:blank");
        visit("about:config");
        EXPECT_TRUE(urls().empty());
        visit("https://a.example/", "A");
        visit("https://b.example/", "B");
        // Moves the clock so that the second visit has another time than the first, and the check
        // of the date can tell them apart.
        advance(3);
        visit("https://a.example/", "A again");
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://b.example/", "https://a.example/" }));
        EXPECT_EQ(history().items().back()["title"].stringValue(), "A again");
        EXPECT_EQ(history().items().back()["date"], Value(now()));

        user().settings().setValue(Value(3), "historySize");
        // The list was b, a. Under a limit of 3, c still fits and d pushes out b, the oldest,
        // which leaves a, c, d.
        visit("https://c.example/");
        visit("https://d.example/");
        EXPECT_EQ(
            urls(), (std::vector<std::string> { "https://a.example/", "https://c.example/", "https://d.example/" }));

        // Zero, no value and a text are all unusable as limits. The text "5" is not read as a
        // number.
        for (auto limit : { Value(0), Value(), Value("5") }) {
            user().settings().setValue(limit, "historySize");
            visit("https://e.example/");
            EXPECT_EQ(urls().size(), 3u) << "no limit, nothing recorded";
        }
        // The limit is still unusable here. The old entry is taken out before the limit is looked
        // at, so c disappears instead of moving to the end.
        visit("https://c.example/");
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://a.example/", "https://d.example/" }))
            << "a visit still forgets the old entry";
        history().removeURL("https://a.example/");
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://d.example/" }));
        // One entry is left, at position 0. The positions tried are those right beside it and one
        // far away.
        for (int position : { -1, 1, 99 })
            history().removeItem(position);
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://d.example/" })) << "positions outside remove nothing";
    }

    TEST_F(HistoryTest, GroupsEntriesByDayNewestFirst)
    {
        // 2024-01-01 00:00 UTC is 01:00 in Berlin; 23:30 UTC the day before is 00:30 on January 1.
        double newYear = platform::ManualClock::kDefaultStart.timeIntervalSinceReferenceDate();
        // The visits are added in date order, so their positions are old 0, late 1, a 2 and b 3.
        visit("https://old.example/", "", newYear - 86400 * 3);
        visit("https://late.example/", "", newYear - 1800);
        visit("https://a.example/", "", newYear + 60);
        visit("https://b.example/", "", newYear + 3600);
        auto days = history().days();
        ASSERT_EQ(days.size(), 2u);
        EXPECT_EQ(days[0].first, dayTitle(newYear));
        EXPECT_EQ(days[1].first, dayTitle(newYear - 86400 * 3));
        // Positions point into the stored list, which is oldest first, while a day lists its
        // newest entry first. The newest day therefore reads 3, 2, 1.
        EXPECT_EQ(history().buildDayIndex()[0].positions, (std::vector<int> { 3, 2, 1 }))
            << "23:30 UTC is already January 1 in Berlin";
        auto entries = history().entriesOfDay(0);
        ASSERT_TRUE(entries);
        EXPECT_EQ(entries->second[0].url.absoluteString(), "https://b.example/");
        // There are two days, 0 and 1, so 2 is the first one outside.
        EXPECT_FALSE(history().entriesOfDay(2));

        history().setDefaultDay(0);
        EXPECT_EQ(history().defaultDayIndex(), 0);
        history().setDefaultDay(1);
        EXPECT_EQ(history().defaultDayIndex(), 1);
        // The entry comes first and the day second: this removes the only entry of the older day.
        // That day was the default, and with it gone there is no default index any more.
        history().removeEntry(0, 1);
        EXPECT_EQ(history().days().size(), 1u);
        EXPECT_FALSE(history().defaultDayIndex()) << "the day has no entries left";
        history().setDefaultDay(std::nullopt);
        EXPECT_TRUE(user().settings().valueForKey("historyDefaultDay").isNull());
        // The newer day has three entries, 0 to 2, so 3 names nothing.
        history().removeEntry(3, 0);
        EXPECT_EQ(urls().size(), 3u) << "one past the day's last entry removes nothing";
        history().removeEntry(0, 0);
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://late.example/", "https://a.example/" }))
            << "the newest entry of the newest day";

        // A position outside the history gives an entry with a blank address rather than failing,
        // so the caller need not check first.
        EXPECT_EQ(history().entryAt(99).url.absoluteString(), "about:blank");
        history().removeAllItems();
        EXPECT_TRUE(history().days().empty());
    }

    TEST_F(HistoryTest, ExportsAPageThatImportsBack)
    {
        // The title and the address hold the characters that HTML has to escape. The dates have
        // fractions on both sides of zero, as the export writes whole seconds and cuts towards
        // zero: 1.9 becomes 1 and -1.5 becomes -1, not -2.
        visit("https://a.example/?x=1&y=2", "Tom & \"Jerry\" <3>", 1.9);
        visit("https://b.example/", "B", -1.5);
        auto exported = *history().exportData();
        auto text = std::string(exported.begin(), exported.end());
        EXPECT_NE(text.find("<li><a date=\"1\" href=\"https://a.example/?x=1&amp;y=2\">Tom &amp; &quot;Jerry&quot; "
                            "&lt;3&gt;</a>\r\n"),
            std::string::npos);
        EXPECT_NE(text.find("<li><a date=\"-1\" href=\"https://b.example/\">B</a>\r\n"), std::string::npos);
        EXPECT_TRUE(
            text.starts_with("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n<meta"));
        EXPECT_TRUE(text.ends_with("</ul>\r\n</body>\r\n"));

        // Emptied first, so whatever is found after the import can only have come from the page.
        history().removeAllItems();
        // The upper case ending shows that the file name is matched without regard to case. The
        // last argument is false, which replaces the history instead of merging.
        ASSERT_TRUE(history().importItems(&exported, "History.HTML", false));
        // The page lists a first, but b has the earlier date, -1 against 1, and so comes first
        // after the import.
        ASSERT_EQ(urls(), (std::vector<std::string> { "https://b.example/", "https://a.example/?x=1&y=2" }))
            << "in date order";
        EXPECT_EQ(history().items()[1]["title"].stringValue(), "Tom & \"Jerry\" <3>");
        // The fraction of 1.9 was lost in the export, so a round trip is exact to the second only.
        EXPECT_EQ(history().items()[1]["date"], Value(1.0));
    }

    TEST_F(HistoryTest, ImportsMergeOrReplaceButNeverLoseTheHistoryToABadPage)
    {
        visit("https://known.example/", "Known", 50);
        auto page = [](std::string links) {
            auto text = "<h1>History</h1><ul>" + links + "</ul>";
            return platform::Data(text.begin(), text.end());
        };
        // A page that the import should refuse, under the file name it comes with. Every case here
        // expects a false result.
        struct Case {
            std::string what;
            std::string name;
            platform::Data data;
            bool read;
        };
        std::vector<Case> refused {
            { "a text file", "history.txt", page("<a date=\"1\" href=\"https://x.example/\">X</a>"), false },
            { "no link", "History.html", page("<li>nothing</li>"), false },
            { "no date", "History.html", page("<a href=\"https://x.example/\">X</a>"), false },
            { "a blank before the date", "History.html", page("<a date=\" 1\" href=\"https://x.example/\">X</a>"),
                false },
        };
        for (auto& test : refused) {
            // Run as a replacing import on purpose: this is the mode that could lose the history,
            // so a refused page must be recognised before anything is removed.
            EXPECT_EQ(history().importItems(&test.data, test.name, false), test.read) << test.what;
            EXPECT_EQ(urls(), (std::vector<std::string> { "https://known.example/" })) << test.what;
        }
        EXPECT_FALSE(history().importItems(nullptr, "History.html", false)) << "nothing read, nothing imported";
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://known.example/" }));

        // Three cases in one page: a known address with another title and date, a new address with
        // entities in its title, and an about: address that the import must leave out.
        auto links = page("<a date=\"10\" href=\"https://known.example/\">Other &amp;amp; title</a><a date=\"5\" "
                          "href=\"https://new.example/\">New &amp; &#x1F600;</a>"
                          "<a date=\"7\" href=\"about:blank\">skipped</a>");
        ASSERT_TRUE(history().importItems(&links, "History.html", true));
        // The merged list is in date order. The new page has date 5, while the known one keeps its
        // own date 50 and not the 10 of the link.
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://new.example/", "https://known.example/" }));
        EXPECT_EQ(history().items()[1]["title"].stringValue(), "Known") << "a known address keeps its entry";
        EXPECT_EQ(history().items()[0]["title"].stringValue(), "New & \U0001F600");

        // Replacing takes the titles from the page. The doubly escaped text loses one layer, from
        // &amp;amp; to &amp;; decoding until nothing changed would end at a bare ampersand. The
        // empty file name is accepted as well.
        ASSERT_TRUE(history().importItems(&links, "", false));
        EXPECT_EQ(history().items()[1]["title"].stringValue(), "Other &amp; title") << "entities are decoded once";

        user().settings().setValue(Value(2), "historySize");
        auto three
            = page("<a date=\"1\" href=\"https://one.example/\">1</a><a date=\"2\" href=\"https://two.example/\">2</a>"
                   "<a date=\"3\" href=\"https://three.example/\">3</a>");
        // Three links meet a limit of 2, so the oldest, with date 1, is dropped just as visits
        // would drop it.
        ASSERT_TRUE(history().importItems(&three, "", false));
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://two.example/", "https://three.example/" }))
            << "the history's limit keeps the last links read";
    }

    TEST_F(HistoryTest, MigratesTheLegacyDays)
    {
        // The legacy form is a list of days, each with its visits under "childs". The day without
        // that key must be passed over without stopping those after it.
        platform::Array legacy {
            Value(platform::Dictionary { { "childs",
                Value(platform::Array { Value(platform::Dictionary { { "url", Value("https://x.example/") } }) }) } }),
            Value(platform::Dictionary { { "title", Value("no childs") } }),
            Value(platform::Dictionary { { "childs",
                Value(platform::Array { Value(platform::Dictionary { { "url", Value("https://y.example/") } }) }) } })
        };
        // Written before the history is used for the first time in this test. The call to urls()
        // then reads the file, joins the days into one flat list and removes the file.
        ASSERT_TRUE(platform::writePropertyListFile(*user().folder() / History::kLegacyFileName, Value(legacy)));
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://x.example/", "https://y.example/" }));
        EXPECT_FALSE(std::filesystem::exists(*user().folder() / History::kLegacyFileName));
    }

    // A history of `count` pages, page0 the oldest, at its limit.
    platform::Array pageRecords(int count)
    {
        platform::Array records;
        // Page N has the date N, so list order and date order agree, and a test can name a visit
        // by its page number alone.
        for (int number = 0; number < count; ++number) {
            records.emplace_back(platform::Dictionary { { "url", Value(fmt::format("https://page{}.example/", number)) },
                { "title", Value(fmt::format("Title {}", number)) }, { "date", Value(double(number)) } });
        }
        return records;
    }

    TEST_F(HistoryTest, AVisitIntoALongHistoryCopiesNoneOfItsRecordsWhileASearchSharesThem)
    {
        constexpr int kPages = 20000;
        // The limit equals the number of records. The history is therefore full, and the next new
        // page has to push out the oldest.
        user().settings().setValue(Value(kPages), "historySize");
        history().setItems(pageRecords(kPages));
        // The first search builds the suggestion index on a worker; both hold the records, as this copy does.
        history().startSuggestions("title", 1, true, true, {});
        // Keeps the records shared while the history changes. Changes must copy what they touch,
        // or this snapshot would change with them, which the comparison further down would show.
        auto searched = history().itemsSnapshot();
        // The starting count is taken when the lambda is made, so each call gives the records
        // copied since then, not since the last call.
        auto copied = [&, before = history().items().copiedRecordCount()] {
            return history().items().copiedRecordCount() - before;
        };

        visit("https://new.example/", "New");
        // The new page takes page0 off the front and goes in at the back, so it touches two chunks
        // at most, however many records there are.
        EXPECT_LE(copied(), 2 * RecordList::kChunkSize) << "the chunks of the oldest page and of the newest at most";
        visit("https://page9000.example/", "Again");
        history().removeURL("https://page15000.example/");
        EXPECT_LE(copied(), 4 * RecordList::kChunkSize) << "and the chunks of the two pages";
        // The new page replaced page0 and the second visit only moved page9000, so just the
        // removal of page15000 changes the count.
        ASSERT_EQ(history().count(), kPages - 1);
        EXPECT_EQ(history().items().front()["url"].stringValue(), "https://page1.example/")
            << "page0 made room for the new page";
        EXPECT_EQ(history().items().back()["title"].stringValue(), "Again");
        // The last position is now kPages - 2, held by the page visited again. The new page was
        // the last before that and is one place ahead of it.
        EXPECT_EQ(history().items()[kPages - 3]["url"].stringValue(), "https://new.example/");
        // Takes out the page that was moved to the end and then moves its old neighbour, so a
        // stale place kept for either of them would show up as a double or a leftover.
        history().removeURL("https://page9000.example/");
        visit("https://page9001.example/", "Once more");
        auto list = urls();
        EXPECT_EQ(std::ranges::count(list, "https://page9000.example/"), 0);
        EXPECT_EQ(std::ranges::count(list, "https://page9001.example/"), 1);
        EXPECT_EQ(std::ranges::count(list, "https://page15000.example/"), 0);
        EXPECT_EQ(searched, pageRecords(kPages)) << "the copy keeps the records as they were";

        // Written by a worker once the save timer fires, the main loop going on meanwhile.
        auto file = *user().folder() / History::kStorageFileName;
        // The content is kept for comparison. With the workers held, the file must still be the
        // same after the save has fallen due.
        auto before = platform::readPropertyListFile(file);
        BusyWorkers workers;
        m_clock.advance(std::chrono::seconds(2));
        EXPECT_TRUE(history().isSavingOnAWorker());
        EXPECT_EQ(platform::readPropertyListFile(file), before) << "not written on the main loop";
        workers.release();
        settle();
        auto stored = platform::readPropertyListFile(file);
        ASSERT_TRUE(stored && stored->array());
        EXPECT_EQ(history().items(), *stored->array());
    }

    TEST_F(HistoryTest, FindsEveryEntryOfAnAddressAfterTheListWasReplacedOrCut)
    {
        // The pages 0 to 1499 have those numbers as dates too; the two records added below make
        // 1502 in all.
        auto records = pageRecords(1500);
        // A file of an earlier version may hold an address twice.
        records.emplace_back(platform::Dictionary { { "url", Value("https://page3.example/") }, { "date", Value(1500.0) } });
        // An address that is a number and not a text. The index has to get past such a record
        // without losing the others.
        records.emplace_back(platform::Dictionary { { "url", Value(7) }, { "title", Value("no address") } });
        history().setItems(std::move(records));
        user().settings().setValue(Value(2000), "historySize");
        visit("https://page3.example/", "Once");
        auto list = urls();
        EXPECT_EQ(std::ranges::count(list, "https://page3.example/"), 1) << "both earlier entries go";
        EXPECT_EQ(list.back(), "https://page3.example/");

        // A visit of the day screen is found by its address and its date only.
        auto page = [](int number) { return *WebURL::create(fmt::format("https://page{}.example/", number)); };
        EXPECT_FALSE(history().removeVisit(page(10), 11)) << "another date";
        EXPECT_TRUE(history().removeVisit(page(10), 10));
        EXPECT_FALSE(history().removeVisit(page(10), 10)) << "gone";

        // The list holds 1500 entries once page600 has moved to the end, and 1000 of them are cut
        // in one go. The 500 left are page1003 to page1499, the record with the number, page3 and
        // page600.
        user().settings().setValue(Value(500), "historySize");
        visit("https://page600.example/", "Kept, moved to the end");
        list = urls();
        ASSERT_EQ(list.size(), 500u);
        EXPECT_EQ(list.front(), "https://page1003.example/") << "the oldest went at once";
        // page1003 is now first in the list and page20 was cut away. The index has to find the one
        // at its new place and must no longer know the other.
        visit("https://page1003.example/", "Again");
        visit("https://page20.example/", "Cut before, new now");
        list = urls();
        EXPECT_EQ(std::ranges::count(list, "https://page1003.example/"), 1);
        EXPECT_EQ(std::ranges::count(list, "https://page600.example/"), 1);
        EXPECT_EQ(list.back(), "https://page20.example/");
        EXPECT_EQ(list.size(), 500u);

        // An address an earlier version stored in another spelling of its URL is found by that URL.
        history().appendItem({ { "url", Value("HTTPS://Upper.Example/Path") }, { "date", Value(5.0) } });
        auto upper = *WebURL::create("HTTPS://Upper.Example/Path");
        // Makes sure that the two spellings do differ. If they were equal, the removal below would
        // succeed without showing anything.
        ASSERT_NE(upper.absoluteString(), "HTTPS://Upper.Example/Path");
        EXPECT_TRUE(history().removeVisit(upper, 5));
        // Records without an address text are one entry each, as an address is.
        for (auto url : { Value(), Value(), Value(7), Value(7) })
            history().appendItem(url.isNull() ? platform::Dictionary { { "title", Value("none") } }
                                              : platform::Dictionary { { "url", url } });
        // The limit of 500 holds for appended records as it does for visits.
        EXPECT_EQ(history().count(), 500);
        EXPECT_EQ(history().items().back()["url"], Value(7));
    }

    TEST_F(HistoryTest, SuggestionsFollowEveryChange)
    {
        // Runs one search to its end and returns the titles. Both addresses and titles are
        // searched, and at most three results come back.
        auto search = [&](std::string term) {
            std::vector<std::string> found;
            history().startSuggestions(term, 3, true, true, [&](ItemsCollection::Suggestions results) {
                found.clear();
                for (const auto& record : results)
                    found.emplace_back(record.at("title").stringValue());
            });
            // The results come later through the callback, which writes into the local list. It
            // has to have run before the list is returned.
            settle();
            return found;
        };
        visit("https://stra\u00dfe.example/", "Stra\u00dfe");
        visit("https://b.example/", "Bravo");
        // The letter ß folds to ss, so the term in capitals matches a title of a different length.
        EXPECT_EQ(search("STRASSE"), (std::vector<std::string> { "Stra\u00dfe" })) << "full case folding";
        visit("https://c.example/", "Charlie Bravo");
        visit("https://b.example/", "Bravo again");
        // Newest first. The second visit gave b a new title and moved it behind c, so it leads,
        // and its old title is found no more.
        EXPECT_EQ(search("bravo"), (std::vector<std::string> { "Bravo again", "Charlie Bravo" }));
        history().removeURL("https://c.example/");
        EXPECT_EQ(search("bravo"), (std::vector<std::string> { "Bravo again" }));
        user().settings().setValue(Value(1), "historySize");
        visit("https://d.example/", "Delta");
        // An empty term matches every entry. With the limit at 1, the visit to d has pushed out
        // the rest, from the suggestions too.
        EXPECT_EQ(search(""), (std::vector<std::string> { "Delta" }));
        history().removeAllItems();
        EXPECT_TRUE(search("").empty());
    }

    TEST_F(HistoryTest, SuggestionsSearchTheFieldsAskedForAcrossALongHistory)
    {
        user().settings().setValue(Value(10000), "historySize");
        platform::Array records;
        // Enough records to fill more than two blocks of the suggestion index, so a search has to
        // go from one block to the next.
        for (int number = 0; number < 9000; ++number) {
            records.emplace_back(
                platform::Dictionary { { "url", Value(fmt::format("https://page{}.example/", number)) },
                    { "title", Value(fmt::format("Title {}", number)) } });
        }
        history().setItems(std::move(records));
        auto search = [&](std::string term, bool inURL, bool inTitle, int limit = 3) {
            std::vector<std::string> found;
            history().startSuggestions(term, limit, inURL, inTitle, [&](ItemsCollection::Suggestions results) {
                found.clear();
                for (const auto& record : results)
                    found.emplace_back(record.at("url").stringValue());
            });
            settle();
            return found;
        };
        // The dot at the end of the term matters: without it page120 and page1200 would match as
        // well.
        EXPECT_EQ(search("page12.", true, false), std::vector<std::string> { "https://page12.example/" })
            << "in the oldest block";
        EXPECT_TRUE(search("page12.", false, true).empty()) << "titles only";
        // Titles 12, 120 to 129 and 1200 to 1299 all match. The search starts at the newest and
        // stops at its limit of two, which gives 1299 and 1298.
        EXPECT_EQ(search("title 12", false, true, 2),
            (std::vector<std::string> { "https://page1299.example/", "https://page1298.example/" }));
        EXPECT_TRUE(search("title 12", true, false).empty()) << "addresses only";
        // One removal shortens the oldest block and the other takes the newest entry. The searches
        // that follow check that the index still points to the right records after both.
        history().removeURL("https://page12.example/");
        history().removeURL("https://page8999.example/");
        EXPECT_TRUE(search("page12.", true, true).empty());
        EXPECT_EQ(search("page13.", true, true), std::vector<std::string> { "https://page13.example/" });
        EXPECT_EQ(search("", true, true, 1), std::vector<std::string> { "https://page8998.example/" });
        // The first page of the second block, now that the first block is one entry short.
        history().removeURL("https://page4096.example/");
        EXPECT_TRUE(search("page4096.", true, true).empty());
        // The neighbours on both sides of the removed page are searched too, as an index one place
        // off would return a wrong record or miss one of them.
        EXPECT_EQ(search("page4095.", true, true), std::vector<std::string> { "https://page4095.example/" });
        EXPECT_EQ(search("page4097.", true, true), std::vector<std::string> { "https://page4097.example/" });
        // Blocks are passed over by the pieces of three bytes their texts hold: a page visited since
        // is found by its own, and a term too short to have any is looked for in every block.
        visit("https://zebra.example/", "Zebra crossing");
        // The term runs across the space between the two words, so it is matched as a piece of
        // text and not word by word.
        EXPECT_EQ(search("ra cros", false, true), std::vector<std::string> { "https://zebra.example/" });
        // Two characters are too few for a piece of three. The newest page with "e7" in its
        // address is page7999, since those above it begin with 8.
        EXPECT_EQ(search("e7", true, false, 1), std::vector<std::string> { "https://page7999.example/" });
        EXPECT_TRUE(search("page12.example/zebra", true, true).empty()) << "not across two entries";
    }

    TEST_F(HistoryTest, SuggestionsAreRightWhileTheIndexIsBuiltAndItKeepsTheVisitsOfItsBuild)
    {
        user().settings().setValue(Value(10000), "historySize");
        platform::Array records;
        for (int number = 0; number < 9000; ++number) {
            records.emplace_back(
                platform::Dictionary { { "url", Value(fmt::format("https://page{}.example/", number)) },
                    { "title", Value(fmt::format("Title {}", number)) } });
        }
        history().setItems(std::move(records));
        std::vector<std::string> found;
        auto start = [&](std::string term, int limit = 3) {
            // A marker that no search returns. It tells a search that has not answered yet from
            // one that answered with nothing, which leaves the list empty.
            found = { "(nothing delivered)" };
            history().startSuggestions(term, limit, true, true, [&](ItemsCollection::Suggestions results) {
                found.clear();
                for (const auto& record : results)
                    found.emplace_back(record.at("title").stringValue());
            });
        };
        // Starts a search and lets it finish. The tests that look at the state in between use
        // start() alone.
        auto search = [&](std::string term, int limit = 3) {
            start(std::move(term), limit);
            settle();
            return found;
        };

        // The first keystroke starts the build and is answered without waiting for it.
        start("title 12", 2);
        EXPECT_FALSE(history().suggestionIndexIsReady()) << "built on the main loop";
        // The workers are done, yet the index is not ready: its result is taken in on the main
        // loop, which has not run since.
        platform::WorkerPool::shared().waitUntilIdle();
        EXPECT_FALSE(history().suggestionIndexIsReady());
        // Built from the records as they were: the visits since reach it before it answers.
        visit("https://late.example/", "Late arrival");
        visit("https://extra.example/", "Extra");
        history().removeURL("https://page12.example/");
        history().removeURL("https://page4097.example/");
        visit("https://page5.example/", "Visited again");
        // Puts the marker back and searches once more while the index is still on its way. The
        // titles checked below are therefore the answer to this search.
        start("title 12", 2);
        platform::WorkerPool::shared().waitUntilIdle();
        EXPECT_FALSE(history().suggestionIndexIsReady());
        // The main loop now takes in the index together with the changes kept for it.
        platform::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(history().suggestionIndexIsReady());
        EXPECT_EQ(found, (std::vector<std::string> { "Title 1299", "Title 1298" })) << "before the index answered";

        struct Case {
            std::string term;
            std::vector<std::string> titles;
        };
        // Checks the index against each change made during its build. The neighbours page4096 and
        // page4098 must be found although page4097 between them is gone, and "title 5" no longer
        // gives page5, whose title has changed.
        for (const auto& [term, titles] : std::initializer_list<Case> {
                 { "late arr", { "Late arrival" } },
                 { "page12.", {} },
                 { "page4097.", {} },
                 { "page4096.", { "Title 4096" } },
                 { "page4098.", { "Title 4098" } },
                 { "page5.", { "Visited again" } },
                 { "title 5", { "Title 5999", "Title 5998", "Title 5997" } },
                 { "", { "Visited again", "Extra", "Late arrival" } },
             })
            EXPECT_EQ(search(term), titles) << term;
        // Once built, the index answers the keystrokes instead of being built again.
        start("late");
        // Checked before settling. Had the keystroke thrown the index away to build a new one, it
        // would not be ready at this point.
        EXPECT_TRUE(history().suggestionIndexIsReady());
        settle();

        // Records replaced while a build runs: that build, and the visits kept for it, are dropped.
        history().removeAllItems();
        platform::WorkerPool::shared().waitUntilIdle();
        // This visit is made just before the records are replaced. The search for "fresh" would
        // still find it if changes kept for the old build were applied to the new records.
        visit("https://fresh.example/", "Fresh");
        history().setItems(
            { platform::Dictionary { { "url", Value("https://other.example/") }, { "title", Value("Other") } } });
        EXPECT_TRUE(search("fresh").empty());
        EXPECT_EQ(search("other"), std::vector<std::string> { "Other" });
        EXPECT_TRUE(history().suggestionIndexIsReady());
        // An index in use is built again for records that replace the history (an import), ready
        // before the next keystroke instead of started by it.
        history().setItems({ platform::Dictionary { { "url", Value("https://imported.example/") } } });
        // No search is started between replacing the records and the check, so the index must have
        // been built without one.
        settle();
        EXPECT_TRUE(history().suggestionIndexIsReady());
    }

    // A long history, read from its file on a worker at first use, and indexed on another.
    class LongHistoryTest : public HistoryTest {
    protected:
        static constexpr int kPages = 10000;

        LongHistoryTest()
        {
            // Leaves room for ten more pages, so the tests can add visits and imported pages
            // without the oldest being cut.
            user().settings().setValue(Value(kPages + 10), "historySize");
            auto file = *user().folder() / History::kStorageFileName;
            std::filesystem::create_directories(file.parent_path());
            // The file is in place before the history is first used. The checks after it make sure
            // that the history is long enough for both its reading and its address index to go to
            // a worker.
            EXPECT_TRUE(platform::writePropertyListFile(file, Value(pageRecords(kPages))));
            EXPECT_GE(std::filesystem::file_size(file), ItemsCollection::kWorkerLoadSize);
            static_assert(kPages >= History::kAddressIndexOnAWorker);
        }
        // Goes through the list from the front and gives the date of the first record with that
        // address, or nothing if there is none.
        std::optional<double> dateOf(std::string_view url)
        {
            for (const auto& record : history().items()) {
                if (record["url"].stringValue() == url)
                    return record["date"].realValue();
            }
            return std::nullopt;
        }
    };

    TEST_F(LongHistoryTest, VisitsMadeWhileItIsReadAndIndexedWaitForItAndKeepTheirTimeAndOrder)
    {
        // The workers are held before the history is first asked for, so the read that this starts
        // cannot end before the release.
        BusyWorkers workers;
        EXPECT_FALSE(history().isLoaded()) << "read on a worker";
        // The time is noted before the visit, to be compared with the date on the record once the
        // visit is finally applied.
        auto first = now();
        visit("https://new.example/", "New");
        m_clock.advance(std::chrono::seconds(3));
        // A page the file already holds. Whether it is an old one cannot be known yet, so its
        // visit has to wait for the index as well.
        visit("https://page5.example/", "Again");
        EXPECT_FALSE(history().isReady());
        platform::RunLoop::main().runUntilIdle();
        workers.release();
        settle();
        EXPECT_TRUE(history().isReady());
        auto list = urls();
        // Two visits waited but the list grows by one, as page5 only moves from its old place to
        // the end.
        ASSERT_EQ(list.size(), static_cast<std::size_t>(kPages + 1));
        EXPECT_EQ(list[kPages - 1], "https://new.example/");
        EXPECT_EQ(list.back(), "https://page5.example/");
        EXPECT_EQ(std::ranges::count(list, "https://page5.example/"), 1) << "found in the index built meanwhile";
        EXPECT_EQ(dateOf("https://new.example/"), first) << "the time of the visit, not of its turn";
        EXPECT_EQ(dateOf("https://page5.example/"), first + 3);
        // The index answers afterwards as it does for a history read on the main loop.
        history().removeURL("https://page7.example/");
        visit("https://page9.example/", "Once more");
        list = urls();
        EXPECT_EQ(std::ranges::count(list, "https://page7.example/"), 0);
        EXPECT_EQ(std::ranges::count(list, "https://page9.example/"), 1);
    }

    // Every thread of the pool is held: what needs the history now reads it, and builds its index,
    // on the main loop instead of waiting for them.
    TEST_F(LongHistoryTest, WhatNeedsTheHistoryNowTakesItInWithoutWaitingForTheWorkers)
    {
        BusyWorkers workers;
        visit("https://waiting.example/", "Waiting");
        // Found by address and date: the visit that waited is made first.
        EXPECT_TRUE(history().removeVisit(*WebURL::create("https://page3.example/"), 3));
        EXPECT_TRUE(history().isReady());
        auto list = urls();
        EXPECT_EQ(list.back(), "https://waiting.example/");
        EXPECT_EQ(std::ranges::count(list, "https://page3.example/"), 0);

        // A removal by position made while the index is built leaves the visits waiting for it where
        // they are, so the position still names the entry it was taken for.
        history().setItems(pageRecords(kPages));
        visit("https://later.example/", "Later");
        EXPECT_FALSE(history().isReady());
        // The position was taken from the list without the waiting visit. Applying that visit
        // first could shift the list and remove another entry than the one meant.
        history().removeItem(0);
        // One record less than was set. The visit to the later page is not counted until it has
        // been applied.
        EXPECT_EQ(history().count(), kPages - 1);
        EXPECT_EQ(history().items().front()["url"].stringValue(), "https://page1.example/");
        workers.release();
        settle();
        list = urls();
        EXPECT_EQ(list.back(), "https://later.example/");
        EXPECT_EQ(std::ranges::count(list, "https://page0.example/"), 0);
        // The removal reached the index built meanwhile: a visit of that page is recorded once.
        visit("https://page0.example/", "Back");
        // page1 was at the front after the removal. Visiting it checks that its place in the index
        // followed when page0 went.
        visit("https://page1.example/", "Moved");
        list = urls();
        EXPECT_EQ(std::ranges::count(list, "https://page0.example/"), 1);
        EXPECT_EQ(std::ranges::count(list, "https://page1.example/"), 1);
        EXPECT_EQ(list.back(), "https://page1.example/");
    }

    TEST_F(LongHistoryTest, ClearingOrSavingItTakesTheVisitsThatWaitForIt)
    {
        {
            BusyWorkers workers;
            // A flush has nothing to write before the history has been changed, so it must not
            // force the long read onto the main loop.
            history().flushStore();
            EXPECT_FALSE(history().isLoaded()) << "with nothing to save, not read on the main loop for it";
            visit("https://waiting.example/", "Waiting");
            // The waiting visit is older than the clearing, so it has to go too. If it were
            // applied after the read, it would come back into an empty history.
            history().removeAllItems();
            EXPECT_TRUE(urls().empty()) << "a visit made before the history was cleared is gone with it";
        }
        settle();
        EXPECT_TRUE(urls().empty());

        history().setItems(pageRecords(kPages));
        auto file = *user().folder() / History::kStorageFileName;
        std::vector<std::string> events;
        {
            BusyWorkers workers;
            // Queued behind the held workers, so it can run only after they are let go at the end
            // of the block. The main loop has added its own event by then, and the two threads do
            // not touch the list at the same time.
            platform::WorkerPool::shared().dispatch([&events] { events.push_back("a worker is free"); });
            visit("https://saved.example/", "Saved");
            // The flush returns with the file written, the waiting visit included, and does so
            // while no worker is free. It therefore cannot have left the writing to one.
            history().flushStore();
            events.push_back("flushed");
            auto stored = platform::readPropertyListFile(file);
            ASSERT_TRUE(stored && stored->array());
            EXPECT_EQ(stored->array()->size(), static_cast<std::size_t>(kPages + 1));
            EXPECT_EQ(stored->array()->back()["url"].stringValue(), "https://saved.example/");
        }
        settle();
        // The order proves that the flush came back before any worker was free.
        EXPECT_EQ(events, (std::vector<std::string> { "flushed", "a worker is free" }));
    }

    // The browser quits while an import is read: it gives the import up rather than wait for it, or
    // read it on the main loop, and saves the history as it was before the import with what was
    // changed meanwhile (a page removed, a visit that waited for the import), which the next start
    // finds; a replacing import has emptied nothing.
    TEST_F(HistoryTest, AQuitWhileAnImportIsReadGivesItUpAndKeepsWhatChangedMeanwhile)
    {
        auto links = std::string("<ul><a date=\"5\" href=\"https://imported.example/\">Imported</a></ul>");
        // Runs once merging and once replacing. The history is emptied at the start of each round,
        // so the second does not build on the first.
        for (bool merge : { true, false }) {
            SCOPED_TRACE(merge);
            history().removeAllItems();
            visit("https://kept.example/", "Kept");
            visit("https://removed.example/", "Removed");
            // Lets the save of the two visits go through, so what is left to save later comes from
            // the removal and the visit below.
            advance(3);
            std::vector<bool> reported;
            {
                BusyWorkers workers;
                history().removeURL("https://removed.example/");
                history().startImport(platform::Data(links.begin(), links.end()), "History.html", merge,
                    [&](bool imported) { reported.push_back(imported); });
                visit("https://during.example/", "During");
                // The save of the removal falls due, and waits for the import.
                m_clock.advance(std::chrono::seconds(2));
                // While the import is read the history counts as not loaded, which shows that the
                // save falling due did not force the import in.
                ASSERT_FALSE(history().isLoaded());
                // Returns while every worker is held, the import's read among their work.
                user().releaseStores(nullptr);
            }
            settle();
            // The callback is not called with false either: a caller must not expect an answer for
            // each import it starts.
            EXPECT_TRUE(reported.empty()) << "an import given up reports nothing";
            auto stored = platform::readPropertyListFile(*user().folder() / History::kStorageFileName);
            ASSERT_TRUE(stored && stored->array());
            std::vector<std::string> addresses;
            for (auto& record : *stored->array())
                addresses.emplace_back(record["url"].stringValue());
            std::vector<std::string> expected { "https://kept.example/", "https://during.example/" };
            EXPECT_EQ(addresses, expected);
            // After the release the history is asked for again and reads its file, so this
            // compares what a new start would show.
            EXPECT_EQ(urls(), expected) << "the next start";
        }
    }

    // A save that fell due while an import was read, which gives no page, is written once the import
    // has failed: the change waits for no later one, nor for the quit.
    TEST_F(HistoryTest, ASaveThatWaitedForAnImportThatFailedIsWrittenWhenItFails)
    {
        visit("https://kept.example/", "Kept");
        visit("https://removed.example/", "Removed");
        // Saves both pages first. The file then holds the removed page until the save under test
        // is written, so the single entry checked below shows that it was.
        advance(3);
        auto noLinks = std::string("<ul><li>none</li></ul>");
        {
            BusyWorkers workers;
            history().removeURL("https://removed.example/");
            // A replacing import with no callback. The page has no link, so the import fails, and
            // the failure must leave the history and its open save as they are.
            history().startImport(platform::Data(noLinks.begin(), noLinks.end()), "History.html", false, nullptr);
            m_clock.advance(std::chrono::seconds(2));
            // The save was due by now but the import still holds it back. Leaving the block frees
            // the workers, and settling then brings first the failure and then the save.
            ASSERT_FALSE(history().isLoaded());
        }
        settle();
        auto stored = platform::readPropertyListFile(*user().folder() / History::kStorageFileName);
        ASSERT_TRUE(stored && stored->array());
        ASSERT_EQ(stored->array()->size(), 1u);
        EXPECT_EQ((*stored->array())[0]["url"].stringValue(), "https://kept.example/");
    }

    TEST_F(LongHistoryTest, AnImportIsReadOnAWorkerAndTheVisitsMadeMeanwhileFollowIt)
    {
        auto page = [](std::string links) {
            auto text = "<ul>" + links + "</ul>";
            return platform::Data(text.begin(), text.end());
        };
        std::vector<bool> reported;
        auto report = [&](bool imported) { reported.push_back(imported); };
        // Out of order, two of one date, and a page the history holds.
        auto links = page("<a date=\"20.5\" href=\"https://b.example/\">B</a><a date=\"-3\" href=\"https://a.example/\">A</a>"
                          "<a date=\"20.5\" href=\"https://c.example/\">C</a><a date=\"99\" href=\"https://page4.example/\">4</a>");
        // The count needs the records and so loads the history, and settling finishes its index.
        // The visit made next is therefore recorded at once instead of waiting.
        EXPECT_EQ(history().count(), kPages);
        settle();
        {
            BusyWorkers workers;
            visit("https://before.example/", "Before");
            history().startImport(links, "History.html", true, report);
            // Made after the import was started, so it waits for it. It has to end up behind the
            // imported pages and behind the visit made before.
            visit("https://during.example/", "During");
            // The save the visit before asked for falls due: it does not take the import in for it.
            m_clock.advance(std::chrono::seconds(2));
            EXPECT_TRUE(reported.empty());
            EXPECT_FALSE(history().isLoaded());
        }
        settle();
        EXPECT_EQ(reported, std::vector<bool> { true });
        auto list = urls();
        // Five more than before: the two visits and the pages a, b and c. The link to page4 is
        // known already and adds nothing.
        ASSERT_EQ(list.size(), static_cast<std::size_t>(kPages + 5));
        EXPECT_EQ(list[list.size() - 2], "https://before.example/") << "merged with the visit made before";
        EXPECT_EQ(list[0], "https://a.example/") << "in date order";
        EXPECT_EQ(list[1], "https://page0.example/");
        // With a at 0 and page0 at 1, page20 stands at 21. Then come b and c, both dated 20.5 and
        // in the order of the page, and page21 at 24.
        EXPECT_EQ((std::vector<std::string>(list.begin() + 21, list.begin() + 25)),
            (std::vector<std::string> { "https://page20.example/", "https://b.example/", "https://c.example/", "https://page21.example/" }))
            << "the earlier link first among equal dates";
        EXPECT_EQ(list.back(), "https://during.example/") << "after the import it waited for";
        // The link gave the date 99, but the entry the history already had wins in a merge.
        EXPECT_EQ(dateOf("https://page4.example/"), 4.0) << "a known page keeps its entry";
        visit("https://c.example/", "Visited");
        EXPECT_EQ(std::ranges::count(urls(), "https://c.example/"), 1) << "the import's pages are in the index";

        // A page that gives no link, or a file that is no page, changes nothing.
        reported.clear();
        // Both are replacing imports, so a mistake would empty the history. One page has no link,
        // and the other has good links under a name that is not taken for a page.
        history().startImport(page("<li>none</li>"), "History.html", false, report);
        history().startImport(links, "History.txt", false, report);
        settle();
        EXPECT_EQ(reported, (std::vector<bool> { false, false }));
        EXPECT_EQ(history().count(), kPages + 5);

        // Replaced: the page's links alone, and saved.
        reported.clear();
        history().startImport(links, "History.html", false, report);
        settle();
        EXPECT_EQ(reported, std::vector<bool> { true });
        // In date order, from -3 over twice 20.5 to 99. page4 now has the date of its link, as
        // there is no older entry left to keep.
        EXPECT_EQ(urls(), (std::vector<std::string> { "https://a.example/", "https://b.example/", "https://c.example/",
                              "https://page4.example/" }));
        advance(2);
        auto stored = platform::readPropertyListFile(*user().folder() / History::kStorageFileName);
        ASSERT_TRUE(stored && stored->array());
        EXPECT_EQ(history().items(), *stored->array());
    }

    // Reads the search terms by position. A term lies in its record under "title", which is why
    // the suggestions are asked for titles and not for addresses.
    class SearchHistoryTest : public BookmarksTest {
    protected:
        SearchHistory& terms() { return user().searchHistory(); }
        std::vector<std::string> all()
        {
            std::vector<std::string> list;
            // Positions run from the oldest term to the newest, and each one below the count is
            // sure to have a term.
            for (int position = 0; position < terms().count(); ++position)
                list.push_back(*terms().term(position));
            return list;
        }
    };

    TEST_F(SearchHistoryTest, KeepsEachTermOnceWithinTheLimit)
    {
        EXPECT_EQ(user().settings().valueForKey("searchHistorySize"), Value(100)) << "the factory limit";
        // Takes the limit away altogether. As with visits, a term is then not recorded.
        user().settings().setValue(Value(), "searchHistorySize");
        terms().addTerm("a");
        EXPECT_TRUE(all().empty()) << "no limit, nothing recorded";
        EXPECT_FALSE(terms().lastTerm());
        user().settings().setValue(Value(2), "searchHistorySize");
        for (auto term : { "a", "b", "c" })
            terms().addTerm(term);
        // Under a limit of 2 the third term pushes out the first.
        EXPECT_EQ(all(), (std::vector<std::string> { "b", "c" }));
        terms().addTerm("b");
        EXPECT_EQ(all(), (std::vector<std::string> { "c", "b" }));
        user().settings().setValue(Value(5), "searchHistorySize");
        // The two spellings count as different terms, since only an exact repeat moves a term to
        // the end. The search for suggestions does ignore case.
        terms().addTerm("Rome");
        terms().addTerm("rome");
        EXPECT_EQ(all(), (std::vector<std::string> { "c", "b", "Rome", "rome" }));
        EXPECT_EQ(terms().lastTerm(), "rome");
        // Four terms are held, at positions 0 to 3, so -1 and 4 lie just outside.
        EXPECT_FALSE(terms().term(-1));
        EXPECT_FALSE(terms().term(4));

        // The address entry suggests the newest terms first, by the term.
        std::vector<std::string> suggested;
        // Both spellings of the word match, and the limit of one leaves the one added last.
        terms().startSuggestions("rome", 1, false, true, [&](ItemsCollection::Suggestions found) {
            for (const auto& record : found)
                suggested.emplace_back(record.at("title").stringValue());
        });
        settle();
        EXPECT_EQ(suggested, std::vector<std::string> { "rome" });
    }

    TEST_F(SearchHistoryTest, MigratesTheLegacyListOfTexts)
    {
        ASSERT_TRUE(platform::writePropertyListFile(
            *user().folder() / SearchHistory::kLegacyFileName, Value(platform::Array { Value("x"), Value("y") })));
        EXPECT_EQ(all(), (std::vector<std::string> { "x", "y" }));
        EXPECT_FALSE(std::filesystem::exists(*user().folder() / SearchHistory::kLegacyFileName));

        // A second user is needed because the first has already migrated. One entry that is not a
        // text makes the whole list unusable: no term is taken from it, and the file stays where
        // it is.
        auto& other = makeUser("bob");
        ASSERT_TRUE(platform::writePropertyListFile(
            *other.folder() / SearchHistory::kLegacyFileName, Value(platform::Array { Value("x"), Value(3) })));
        EXPECT_EQ(other.searchHistory().count(), 0);
        EXPECT_TRUE(std::filesystem::exists(*other.folder() / SearchHistory::kLegacyFileName));
    }

} // namespace

} // namespace vu::test
