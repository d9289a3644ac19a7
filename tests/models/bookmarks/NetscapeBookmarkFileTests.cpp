/*
 * Checks the reading, writing and recognition of Netscape bookmark files, and the import and
 * export built on them. The plain tests feed trees or fixture files straight to the parser and
 * writer, and compare exact HTML or a flat list of titles taken from the parsed tree. Fixture
 * bytes usually pass through decodeBookmarkFile first and parseBookmarkHTML second, since the
 * parser takes text and some fixtures are not in UTF-8. The import tests run on the user's own
 * Bookmarks store instead, so they also see what an accepted or refused import does to a tree that
 * was already there.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/NetscapeBookmarkFile.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Base64.h"
#include "support/SourcePaths.h"

namespace vu::test {

namespace {

    using platform::Value;

    std::string fixture(std::string_view name) { return readFile(fixturesDirectory() / "bookmarks" / name); }
    platform::Data bytes(std::string_view text) { return platform::Data(text.begin(), text.end()); }

    // The titles of a tree in pre-order, folders marked with "/", separators as "-".
    void collectTitles(const platform::Dictionary& node, std::vector<std::string>& titles)
    {
        // A node without a list of children gives a null pointer here, so a leaf passed in as the
        // root adds nothing.
        if (auto* childs = childsOf(node)) {
            for (const auto& child : *childs) {
                // Dereferenced without a check: an entry in a child list has to be a dictionary,
                // or the helper itself crashes.
                const auto& record = *child.dictionary();
                // What makes a folder is that it has a child list, not that the list has entries;
                // that is how "/Empty folder" can appear among the expected titles.
                if (hasChilds(record)) {
                    titles.push_back("/" + std::string(nodeText(record, "title")));
                    collectTitles(record, titles);
                } else
                    titles.emplace_back(isSeparator(record) ? "-" : nodeText(record, "title"));
            }
        }
    }
    // The root's own title is left out, so an empty tree gives an empty vector and the first entry
    // is the root's first child.
    std::vector<std::string> titlesOf(const platform::Dictionary& root)
    {
        std::vector<std::string> titles;
        collectTitles(root, titles);
        return titles;
    }

    TEST(NetscapeBookmarkFile, WritesTheDocumentByteForByte)
    {
        // Not the rules a new smart folder gets, so that rules lost on reading cannot pass for read ones.
        auto rules = platform::Dictionary { { "maxCount", Value(7) }, { "AND", Value(false) },
            { "checks", Value(platform::Array { Value(platform::Dictionary { { "field", Value("title") } }) }) } };
        // The fractions show how times are written: they are cut towards zero, so 100.5 becomes
        // "100" and -1.5 becomes "-1", where rounding down would give "-2". The quote, ampersand
        // and angle brackets make the writer escape in attributes and in text.
        auto favorites = folder("F", "Fav & <Co>",
            { with(with(with(with(with(with(bookmark("b", "A&B", "example.com/?a=1&b=2"), "tags", "t"), "label", "3"),
                                 "date", 100.5),
                            "accessed", -1.5),
                       "shortcut", "s\"q"),
                "description", "Desc <1>") });
        // The attributes are expected in the order folded, tabgroup, watch, favourites, tags,
        // label, date, whatever order they are set in here.
        for (auto [key, value] : std::vector<std::pair<std::string, Value>> { { "folded", Value(true) },
                 { "tabGroup", Value(true) }, { "watch", Value(true) }, { "favorites", Value(true) },
                 { "tags", Value("a b") }, { "label", Value("2") }, { "date", Value(12.9) } })
            favorites.insert_or_assign(key, value);
        // The child "copy" must not reach the file: a smart folder is written with its rules and
        // an empty list.
        auto smart = with(folder("S", "Smart", { bookmark("c", "copy", "https://copy.example/") }), "rules", rules);
        auto root = folder("0", "Bookmarks",
            { favorites, separator("s"), smart, bookmark("j", "JS", "JavaScript:alert(1)"),
                bookmark("p", "port", "localhost:8080/x"), bookmark("e", "empty", "") });
        // The expected JSON has its keys in sorted order, although the dictionary above was built
        // with maxCount first. Another key order would change the Base64 text and break the byte
        // comparison.
        auto rulesText = platform::base64Encoded(std::string_view(R"({"AND":false,"checks":[{"field":"title"}],"maxCount":7})"));

        std::string expected = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"
                               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
                               "<title>Bookmarks</title>\r\n<body>\r\n<h1>Bookmarks</h1>\r\n";
        // The null-root check below cuts the expected text at 160 to get just the head, so a
        // change to the head must change both numbers.
        ASSERT_EQ(expected.size(), 160u);
        expected += "<dl><p>\r\n"
                    "\t<dt><h3 folded tabgroup watch=\"watch\" favorite favorites=\"favorites\" tags=\"a b\" "
                    "label=\"2\" date=\"12\">"
                    "Fav &amp; &lt;Co&gt;</h3>\r\n"
                    "\t<dl><p>\r\n"
                    "\t\t<dt><a tags=\"t\" label=\"3\" date=\"100\" lastaccess=\"-1\" shortcut=\"s&quot;q\" "
                    "href=\"http://example.com/?a=1&amp;b=2\">A&amp;B</a>\r\n"
                    "\t\t<dd>Desc &lt;1&gt;\r\n"
                    "\t</dl><p>\r\n"
                    "\t<hr>\r\n"
                    "\t<dt><h3 smartfolder=\""
            + rulesText
            + "\">Smart</h3>\r\n"
              "\t<dl><p>\r\n"
              "\t</dl><p>\r\n"
              "\t<dt><a href=\"JavaScript:alert(1)\">JS</a>\r\n"
              "\t<dt><a href=\"http://localhost:8080/x\">port</a>\r\n"
              "\t<dt><a href=\"http://\">empty</a>\r\n"
              "</dl><p>\r\n"
              "</body>\r\n";
        EXPECT_EQ(bookmarkFileHTML(&root), expected);
        // A null root still gives a complete document: the same head followed by an empty list.
        EXPECT_EQ(bookmarkFileHTML(nullptr), expected.substr(0, 160) + "<dl><p>\r\n</dl><p>\r\n</body>\r\n");

        // Reading it back gives the same document but for a folder's tab-group mark (the favourites mark
        // wins) and its tags, which are not read.
        auto read = parseBookmarkHTML(expected);
        ASSERT_TRUE(read);
        auto reread = expected;
        // The counts are the lengths of the removed texts, leading space included: 9 for the
        // tab-group mark and 11 for the tags. The linked bookmark's own tags="t" does not match
        // and stays.
        reread.replace(reread.find(" tabgroup"), 9, "");
        reread.replace(reread.find(" tags=\"a b\""), 11, "");
        EXPECT_EQ(bookmarkFileHTML(&*read), reread);
        const auto& back = *read->at("childs").array();
        EXPECT_EQ(back[0]["childs"][0]["title"].stringValue(), "A&B");
        EXPECT_EQ(back[0]["childs"][0]["url"].stringValue(), "http://example.com/?a=1&b=2");
        EXPECT_EQ(back[0]["childs"][0]["shortcut"].stringValue(), "s\"q");
        EXPECT_EQ(back[0]["childs"][0]["description"].stringValue(), "Desc <1>")
            << "without the file's layout after it";
        // The fraction was lost on writing, so -1.5 returns as -1.
        EXPECT_EQ(back[0]["childs"][0]["accessed"], Value(-1.0));
        EXPECT_FALSE(back[0].dictionary()->contains("tabGroup")) << "the favourites mark is read first";
        EXPECT_EQ(back[2]["rules"], Value(rules));
        EXPECT_TRUE(back[2]["childs"].array()->empty());
    }

    TEST(NetscapeBookmarkFile, PutsHTTPBeforeAnAddressWithoutAScheme)
    {
        struct Case {
            std::string address;
            std::string written;
        };
        // A colon alone does not make a scheme. "tel:+4930" and "about:" are kept, but
        // "localhost:8080/x" is a host with a port, "a.example/x:y" has its colon after a slash,
        // "1x:abc" starts with a digit and ":x" has nothing before the colon. Capitals neither
        // hinder recognition nor get changed.
        const Case cases[]
            = { { "https://a.example/", "https://a.example/" }, { "JavaScript:alert(1)", "JavaScript:alert(1)" },
                  { "ftp://files.example/", "ftp://files.example/" }, { "tel:+4930", "tel:+4930" },
                  { "svn+ssh://repo.example/", "svn+ssh://repo.example/" },
                  { "a.example/x", "http://a.example/x" }, { "example.com", "http://example.com" },
                  { "localhost:8080/x", "http://localhost:8080/x" }, { "a.example/x:y", "http://a.example/x:y" },
                  { "MAILTO:ANN@A.EXAMPLE", "MAILTO:ANN@A.EXAMPLE" }, { "zoommtg://join.example/", "zoommtg://join.example/" },
                  { "ZOOMMTG://JOIN.EXAMPLE/", "ZOOMMTG://JOIN.EXAMPLE/" }, { "about:", "about:" },
                  { "1x:abc", "http://1x:abc" }, { ":x", "http://:x" }, { "", "http://" } };
        for (const auto& test : cases) {
            auto root = folder("0", "Bookmarks", { bookmark("b", "B", test.address) });
            auto html = bookmarkFileHTML(&root);
            // The search text runs from the opening quote to the closing one, so a doubled prefix
            // or a leftover tail fails too.
            EXPECT_NE(html.find("href=\"" + test.written + "\">"), std::string::npos) << test.address;
        }
    }

    TEST(NetscapeBookmarkFile, ReadsTheFilesOfOtherBrowsers)
    {
        struct Case {
            std::string file;
            std::vector<std::string> titles;
        };
        // The truncated file stops inside a title, and the part already read, "OpenStreet", is
        // expected together with the folders still open at that point. A file holding just a rule
        // yields a lone separator.
        std::vector<Case> cases {
            { "firefox-export.html",
                { "/Reading & Research", "Wikipedia \u2013 the free encyclopedia", "Caf\u00e9 books \U0001F4DA", "-",
                    "Internet Archive", "/Bookmarks Toolbar", "OpenStreetMap", "Debian &amp; friends",
                    "/Empty folder" } },
            { "chrome-export.html",
                { "/Bookmarks bar", "GNU & Free Software", "/Maps", "OSM 'Germany'", "WebKitGTK" } },
            { "windows-1252.html", { "/Caf\u00e9 & B\u00fccher", "Der \u20ac \u2013 Wikipedia" } },
            { "shift-jis.html",
                { "/\u65e5\u672c\u8a9e\u306e\u30b5\u30a4\u30c8", "\u30a6\u30a3\u30ad\u30da\u30c7\u30a3\u30a2" } },
            { "truncated.html",
                { "/Reading & Research", "Wikipedia \u2013 the free encyclopedia", "Caf\u00e9 books \U0001F4DA", "-",
                    "Internet Archive", "/Bookmarks Toolbar", "OpenStreet" } },
            { "only-hr.html", { "-" } },
            { "my-bookmarks.htm", { "Debian", "/Folder", "GNU" } },
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.file);
            auto data = fixture(test.file);
            auto text = decodeBookmarkFile(bytes(data));
            // An ASSERT leaves the whole test, so a file that fails here also keeps the later ones
            // from being checked.
            ASSERT_TRUE(text);
            auto root = parseBookmarkHTML(*text);
            ASSERT_TRUE(root);
            EXPECT_EQ(titlesOf(*root), test.titles);
        }

        // Parsed from the raw bytes without the decoding step, unlike the windows-1252 fixture
        // further down, which has to be decoded first.
        auto firefox = *parseBookmarkHTML(fixture("firefox-export.html"));
        const auto& wikipedia = firefox.at("childs")[0]["childs"][0];
        EXPECT_EQ(wikipedia["url"].stringValue(), "https://www.wikipedia.org/");
        EXPECT_EQ(wikipedia["tags"].stringValue(), "reference,encyclopedia");
        EXPECT_EQ(wikipedia["description"].stringValue().substr(0, 42), "A \"free\" encyclopedia <written> by volunte");
        EXPECT_TRUE(wikipedia["date"].isNull()) << "other browsers' dates are not taken over";
        EXPECT_TRUE(wikipedia["shortcut"].isNull());
        // HTML entities are resolved but percent escapes are not: the ampersand is bare while
        // "%C3%A9" stays as it is.
        EXPECT_EQ(firefox.at("childs")[0]["childs"][1]["url"].stringValue(),
            "https://www.gutenberg.org/ebooks/search/?query=caf%C3%A9&sort_order=title");
        EXPECT_EQ(firefox.at("title").stringValue(), "Bookmarks");
        EXPECT_EQ(firefox.at("folded"), Value(true));
        auto windows = *parseBookmarkHTML(*decodeBookmarkFile(bytes(fixture("windows-1252.html"))));
        EXPECT_EQ(windows.at("childs")[0]["folded"], Value(true));
    }

    TEST(NetscapeBookmarkFile, RecognisesBookmarkFilesByTheirFirstBytes)
    {
        EXPECT_TRUE(isNetscapeBookmarkFile(fixture("firefox-export.html")));
        EXPECT_TRUE(isNetscapeBookmarkFile(fixture("shift-jis.html")));
        // Lower case is accepted as well. The 35 characters of the doctype and 70 spaces make 105
        // bytes.
        EXPECT_TRUE(isNetscapeBookmarkFile("<!doctype netscape-bookmark-file-1>" + std::string(70, ' ')));
        EXPECT_FALSE(isNetscapeBookmarkFile(fixture("hundred-bytes.html")));
        EXPECT_FALSE(isNetscapeBookmarkFile(fixture("empty.html")));
        // This one still parses in the test above; without the doctype it is the file name that
        // decides on import.
        EXPECT_FALSE(isNetscapeBookmarkFile(fixture("my-bookmarks.htm")));
        // The doctype has to stand near the start; behind 200 spaces it no longer counts.
        EXPECT_FALSE(isNetscapeBookmarkFile(std::string(200, ' ') + "<!DOCTYPE NETSCAPE-Bookmark-file-1>"));
    }

    TEST(NetscapeBookmarkFile, KeepsAHostileNestingWithinBounds)
    {
        std::string deep = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
        // None of the lists is closed, so a parser that followed them all would build a tree
        // 100000 levels deep, and recursive code such as collectTitles could exhaust the stack on
        // it.
        for (int level = 0; level < 100000; ++level)
            deep += "<DT><H3>x</H3><DL><p>";
        auto root = parseBookmarkHTML(deep);
        ASSERT_TRUE(root);
        int depth = 0;
        // Goes down the first children in a loop rather than by recursion, so the walk is harmless
        // at whatever depth the parser returns. It counts the nodes that have children, the root
        // among them.
        for (const platform::Dictionary* node = &*root; childsOf(*node) && !childsOf(*node)->empty();
             node = (*childsOf(*node))[0].dictionary())
            ++depth;
        EXPECT_LE(depth, 201);
    }

    class BookmarkImportTest : public BookmarksTest {
    protected:
        Bookmarks& bookmarks() { return user().bookmarks(); }
        // Needs a store with at least one item, the first being the root folder.
        std::vector<std::string> titles() { return titlesOf(*bookmarks().items().front().dictionary()); }
    };

    TEST_F(BookmarkImportTest, RefusesWhatIsNoBookmarkFileAndLosesNothing)
    {
        bookmarks().setItems({ Value(folder("0", "Bookmarks", { bookmark("k", "Kept", "https://kept.example/") })) });
        struct Case {
            std::string file;
            std::string name;
        };
        // The last two cases are the same bytes that the next test imports as "My-Bookmarks.HTM",
        // so here the name is what gets them refused. The empty file shows the reverse: a fitting
        // name does not help without content.
        std::vector<Case> cases { { "hundred-bytes.html", "hundred-bytes.html" }, { "empty.html", "Bookmarks.html" },
            { "my-bookmarks.htm", "export.htm" }, { "my-bookmarks.htm", "" } };
        for (const auto& test : cases) {
            // The tree is compared after both modes, because a replacing import that cleared the
            // tree before checking the data would lose "Kept".
            for (bool merge : { true, false }) {
                auto data = bytes(fixture(test.file));
                EXPECT_FALSE(bookmarks().importItems(&data, test.name, merge)) << test.file << " as " << test.name;
                EXPECT_EQ(titles(), (std::vector<std::string> { "Kept" }));
            }
        }
        EXPECT_FALSE(bookmarks().importItems(nullptr, "Bookmarks.html", false));

        // A file past the bound is refused before it is read as text, even a true bookmark file.
        auto huge = bytes(fixture("my-bookmarks.htm"));
        // One byte over the limit. The original content stays in front and the rest is filled with
        // spaces.
        huge.resize(kMaximumBookmarkFileSize + 1, ' ');
        EXPECT_FALSE(bookmarks().importItems(&huge, "Bookmarks.html", false));
        EXPECT_EQ(titles(), (std::vector<std::string> { "Kept" }));
    }

    TEST_F(BookmarkImportTest, MergesIntoANewFolderOrReplacesTheTreeAfterABackup)
    {
        bookmarks().setItems({ Value(folder("0", "Bookmarks", { bookmark("k", "Kept", "https://kept.example/") })) });
        bookmarks().flush();
        auto data = bytes(fixture("chrome-export.html"));
        ASSERT_TRUE(bookmarks().importItems(&data, "chrome.html", true));
        auto tree = titles();
        // Seven is "Kept", the new folder and the five titles of the Chrome fixture.
        ASSERT_EQ(tree.size(), 7u);
        EXPECT_EQ(tree[0], "Kept");
        // Just the start of the title is compared, as what follows the bracket is not fixed here;
        // the name itself comes from the localized strings.
        EXPECT_TRUE(tree[1].starts_with("/" + localizedString("ImportedBookmarks") + " (")) << tree[1];
        EXPECT_EQ(tree[2], "/Bookmarks bar");
        EXPECT_FALSE(bookmarks().defaultFolder());
        EXPECT_EQ(bookmarks().favoritesFolder()->at("id").stringValue(), "0")
            << "an import repairs the favourites flags";

        auto named = bytes(fixture("my-bookmarks.htm"));
        // The capitals show that the name is matched without regard to case. As merge is false,
        // the folder added by the first import must vanish too.
        ASSERT_TRUE(bookmarks().importItems(&named, "My-Bookmarks.HTM", false));
        EXPECT_EQ(titles(), (std::vector<std::string> { "Debian", "/Folder", "GNU" }));
        const auto& root = *bookmarks().items().front().dictionary();
        EXPECT_EQ(root.at("id").stringValue(), "0") << "the root keeps its id";
        auto backup = bookmarks().userBackupDates();
        ASSERT_TRUE(backup);
        // Restores the entry at index 0. Comparing the first title alone leaves open whether the
        // merged folder is in that backup.
        EXPECT_TRUE(bookmarks().restoreUserBackup(0));
        EXPECT_EQ(titles().front(), "Kept") << "the replaced tree is in the backups";
    }

    // Compares two exported texts rather than two trees, so what the format does not carry, such
    // as item ids, plays no part.
    TEST_F(BookmarkImportTest, OurExportImportsBackToTheSameTree)
    {
        auto& store = bookmarks();
        store.setItems({ Value(folder("0", "Bookmarks",
            { with(folder("A", "A", { bookmark("a", "a", "https://a.example/") }), "favorites", true), separator("s"),
                with(bookmark("b", "B & <b>", "https://b.example/?x=1&y=2"), "label", "4") })) });
        auto exported = *store.exportData();
        auto text = std::string(exported.begin(), exported.end());
        // An empty name is enough here because the export starts with the doctype, whereas the
        // fixture without one was refused under an empty name.
        ASSERT_TRUE(store.importItems(&exported, "", false));
        auto again = *store.exportData();
        EXPECT_EQ(std::string(again.begin(), again.end()), text);
        // The favourites mark has to survive the trip through the file, or folder "A" would not be
        // found again.
        EXPECT_EQ(store.favoritesFolder()->at("title").stringValue(), "A");
    }

} // namespace

} // namespace vu::test
