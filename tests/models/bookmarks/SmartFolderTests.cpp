/*
 * Checks how a smart folder gathers bookmarks from the tree by its rules and when refreshing it
 * leads to a write. The fixture builds one small tree, and each test puts new rules into the
 * folder "S", calls updateSmartFolder and reads the children back from the store. Nodes are edited
 * as copies and take effect through replaceInFolder, so that step has to come before the refresh.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"

namespace vu::test {

namespace {

    using platform::Value;

    // Without a value the key is left out altogether, which the rules treat as a case of its own:
    // "=" then matches no title, while "!=" matches every address.
    platform::Dictionary check(std::string key, std::string op, std::optional<std::string> value = std::nullopt)
    {
        platform::Dictionary record { { "key", Value(std::move(key)) }, { "operator", Value(std::move(op)) } };
        if (value)
            record.emplace("value", Value(std::move(*value)));
        return record;
    }

    // isAnd chooses whether all checks or any one must pass. maxCount is a Value rather than a
    // number so that tests can pass a wrong type.
    platform::Dictionary rules(std::vector<platform::Dictionary> checks, bool isAnd = true, Value maxCount = Value(25))
    {
        platform::Array list;
        for (auto& record : checks)
            list.emplace_back(std::move(record));
        return { { "maxCount", maxCount }, { "AND", Value(isAnd) }, { "checks", Value(std::move(list)) } };
    }

    // Holds the tree the tests share. "stale" sits in S to be replaced, and the second smart
    // folder T holds a copy of n1 that would show up twice if smart folders were searched.
    class SmartFolderTest : public BookmarksTest {
    protected:
        SmartFolderTest()
        {
            // One day in seconds, the unit of the clock: n1 is 2 days old and b1 is 20, on either
            // side of the 14 days asked for below.
            double day = 86400;
            auto root = folder("0", "Bookmarks",
                { folder("N", "News",
                      { with(bookmark("n1", "World news", "https://news.example/world"), "date", now() - 2 * day),
                          with(bookmark("n2", "REPORT.PDF", "https://files.example/report.pdf"), "label", "3") }),
                    separator("s"),
                    folder("O", "Outer",
                        { with(folder("S", "Smart", { bookmark("stale", "old", "u") }), "rules", rules({})) }),
                    with(bookmark("b1", "Blog", "https://blog.example/news"), "date", now() - 20 * day),
                    with(folder("T", "Second smart", { bookmark("n1", "copy", "u") }), "rules", rules({})),
                    bookmark("b2", "Undated", "https://undated.example/") });
            user().bookmarks().setItems({ Value(std::move(root)) });
        }

        // Returns the ids S holds after a refresh under the given rules. S stays in the tree with
        // those rules, so each case starts from the result of the one before and must replace it
        // entirely.
        std::vector<std::string> collect(platform::Dictionary ruleRecord)
        {
            auto& store = user().bookmarks();
            auto smart = store.findItem("S")->node;
            smart.insert_or_assign("rules", Value(std::move(ruleRecord)));
            // S lives in the folder O and is replaced there by its id; until this call the store
            // still has the old rules.
            store.replaceInFolder("O", false, "S", smart);
            EXPECT_TRUE(store.updateSmartFolder("S"));
            return childIds(store.findItem("S")->node);
        }
    };

    TEST_F(SmartFolderTest, CollectsTheNodesThatPassTheChecksInTreeOrder)
    {
        using Ids = std::vector<std::string>;
        struct Case {
            std::string what;
            platform::Dictionary rules;
            Ids collected;
        };
        // An empty set of checks passes everything under "all" and nothing under "any". The text
        // "news" in addresses finds n1 and b1 but not the folder News, which has no address,
        // whereas "ews" in titles finds that folder too. Label "abc" reads as 0 and so matches all
        // unlabelled nodes, leaving out n2 with its label 3. Pages without a date count as very
        // old, which puts n2 and b2 beyond 14 days. The separator and the smart folders turn up in
        // no result.
        std::vector<Case> cases {
            { "no checks, all of them", rules({}), { "N", "n1", "n2", "O", "b1", "b2" } },
            { "no checks, any of them", rules({}, false), {} },
            { "at most two", rules({}, true, Value(2)), { "N", "n1" } },
            { "addresses never collect folders", rules({ check("url", "contains", "news") }), { "n1", "b1" } },
            { "titles collect folders", rules({ check("title", "contains", "ews") }), { "N", "n1" } },
            { "a label that is no number reads 0", rules({ check("label", "=", "abc") }),
                { "N", "n1", "O", "b1", "b2" } },
            { "other labels", rules({ check("label", "!=", "0") }), { "n2" } },
            { "folders", rules({ check("folder", "=") }), { "N", "O" } },
            { "no folders", rules({ check("folder", "other") }), { "n1", "n2", "b1", "b2" } },
            { "last 14 days", rules({ check("creation", "lastXDays", "14") }), { "n1" } },
            { "more than 14 days", rules({ check("date", "moreThanXDays", "14") }), { "n2", "b1", "b2" } },
            { "0 days: from now on", rules({ check("creation", "lastXDays", "0") }), {} },
            { "undated is 2001", rules({ check("date", "beforeDate", "1") }), { "n2", "b2" } },
            { "patterns ignore case", rules({ check("title", "match", "*.pdf") }), { "n2" } },
            { "suffixes do not", rules({ check("title", "suffix", ".pdf") }), {} },
            { "= without a value", rules({ check("title", "=") }), {} },
            { "!= without a value", rules({ check("url", "!=") }), { "n1", "n2", "b1", "b2" } },
            { "either check", rules({ check("title", "=", "Blog"), check("url", "prefix", "https://files") }, false),
                { "n2", "b1" } },
            { "both checks", rules({ check("title", "prefix", "World"), check("url", "suffix", "/world") }), { "n1" } },
            { "an unknown key", rules({ check("colour", "=", "red") }), {} },
        };
        for (auto& test : cases)
            EXPECT_EQ(collect(test.rules), test.collected) << test.what;

        // The count ends the walk also when it is reached two folders down.
        user().bookmarks().addItems(folder("D", "Deep", { bookmark("d1", "Deep page", "https://deep.example/") }), "N", 0, false);
        // The walk enters N and then D, neither of which counts because folders are excluded, and
        // takes d1 as its one node. If only the innermost level stopped, n1 would follow.
        EXPECT_EQ(collect(rules({ check("folder", "other") }, true, Value(1))), Ids { "d1" });
    }

    TEST_F(SmartFolderTest, RefreshesInPlaceAndWritesOnlyWhatChanged)
    {
        auto& store = user().bookmarks();
        // Turned on so that the missing backup file further down is owed to the refresh and not to
        // the setting.
        user().settings().setValue(Value(true), "keepBookmarkBackups");
        auto smart = store.findItem("S")->node;
        // Finds "World news" but not the folder "News", because this comparison heeds case.
        smart.insert_or_assign("rules", Value(rules({ check("title", "contains", "news") })));
        store.replaceInFolder("O", false, "S", smart);
        // Lets time pass after the edit that set the rules, so the pending flags below speak for
        // the refresh.
        advance(4.1);
        // A copy of a neighbouring folder, compared after the refresh to show that only S was
        // touched.
        auto before = store.findItem("N")->node;
        EXPECT_TRUE(store.updateSmartFolder("S"));
        EXPECT_EQ(childIds(store.findItem("S")->node), (std::vector<std::string> { "n1" }));
        EXPECT_EQ(store.findItem("N")->node, before) << "the other nodes stay as they were";
        // O still has a single child: S was replaced where it stood, not added a second time.
        EXPECT_EQ(store.findItem("O")->node.at("childs").array()->size(), 1u);
        EXPECT_TRUE(store.hasPendingSave());
        EXPECT_FALSE(store.hasPendingExport()) << "a refresh is no change to send to iCloud";
        // Long enough for the pending save to run, which the next check of hasPendingSave relies
        // on.
        advance(2.1);
        EXPECT_FALSE(std::filesystem::exists(*store.userBackupFile(1))) << "a refresh makes no user backup";

        // True means that a smart folder was found and handled, not that its children changed.
        EXPECT_TRUE(store.updateSmartFolder("S"));
        EXPECT_FALSE(store.hasPendingSave()) << "the same children: nothing to write";

        // With no checks a usable count would collect six nodes, so finding n1 alone shows that
        // the refresh left the children as they were. The string "25" is not read as a number.
        for (auto maxCount : { Value(0), Value(-1), Value("25") }) {
            auto smart = store.findItem("S")->node;
            smart.insert_or_assign("rules", Value(rules({}, true, maxCount)));
            store.replaceInFolder("O", false, "S", smart);
            EXPECT_TRUE(store.updateSmartFolder("S"));
            EXPECT_EQ(childIds(store.findItem("S")->node), (std::vector<std::string> { "n1" })) << "left as it was";
        }
        // Rules read from a file whose checks are missing or are no list of records.
        for (auto broken : { platform::Dictionary { { "maxCount", Value(25) } },
                 platform::Dictionary { { "maxCount", Value(25) }, { "checks", Value("title") } },
                 platform::Dictionary {
                     { "maxCount", Value(25) }, { "checks", Value(platform::Array { Value(1) }) } } }) {
            // Takes S afresh from the store, so each broken record replaces the last while the
            // child n1 is carried along.
            auto smart = store.findItem("S")->node;
            smart.insert_or_assign("rules", Value(broken));
            store.replaceInFolder("O", false, "S", smart);
            EXPECT_TRUE(store.updateSmartFolder("S"));
            EXPECT_EQ(childIds(store.findItem("S")->node), (std::vector<std::string> { "n1" })) << "left as it was";
        }
        // False is kept for ids that lead to no smart folder, be it an ordinary folder or nothing
        // at all.
        EXPECT_FALSE(store.updateSmartFolder("N")) << "not a smart folder";
        EXPECT_FALSE(store.updateSmartFolder("missing"));
    }

} // namespace

} // namespace vu::test
