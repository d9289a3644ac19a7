// The downloads page of the Wi-Fi transfer server: the table of the user's files and the file a
// link of it asks for.

#include "DownloadEngineTest.h"

using namespace vu;

namespace {

// The tests compare whole pages as text, so this has to match the server's markup to the byte,
// spaces included.
constexpr std::string_view kTableHead = "<html><head><style>body{background-color:white;margin:0; padding:0;} "
                                        "a:link, a:visited { text-decoration:none; }</style></head><body>"
                                        "<table width='100%' cellspacing='0' cellpadding='3'>";

// The stripe follows the parity of the row number: row 0 is #fdfdfd and row 1 is #ffffff.
std::string row(int number, std::string_view link, std::string_view size)
{
    return fmt::format(
        "<tr bgcolor='{}'><td width='75%' align='left'>{}</td><td width='25%' align='right'>{}</td></tr>",
        number % 2 ? "#ffffff" : "#fdfdfd", link, size);
}

// Numbers go on from the last file's row, so the stripes continue. With one file, emptyRows(1)
// gives rows 1 to 5; from 6 on the result is empty.
std::string emptyRows(int from)
{
    std::string rows;
    for (int number = from; number < 6; ++number)
        rows += row(number, "&nbsp;", "");
    return rows;
}

class TransferTableTest : public vu::test::DownloadEngineTest {
protected:
    // What only the app keeps beside the files: never listed.
    void addHiddenItems()
    {
        writeFile(downloads() / ".secret");
        writeFile(downloads() / ".--shown.png");
        writeFile(downloads() / "Inbox" / "waiting.txt");
        root()->markModified(false, true);
    }
    std::string folderURL() { return platform::URL::fileURLWithPath(downloads().string()).absoluteString(); }
};

TEST_F(TransferTableTest, ListsEveryFileWithItsLinkAndSizeAndNamesStayText)
{
    addHiddenItems();
    // The hidden files are on disk by now, yet the table has nothing but its six filler rows.
    EXPECT_EQ(manager().downloadsTableHTML(), std::string(kTableHead) + emptyRows(0) + "</table>");

    // The name is escaped twice over, differently: percent-encoded in the address and as HTML
    // entities in the visible text, so its tag never becomes markup.
    writeFile(downloads() / "<script>alert(1).txt", "12345");
    EXPECT_EQ(manager().downloadsTableHTML(),
        std::string(kTableHead)
            + row(0,
                "<a href='/Download-File-" + folderURL() + "/%3Cscript%3Ealert(1).txt'>&lt;script&gt;alert(1).txt</a>",
                "5 B")
            + emptyRows(1) + "</table>");

    std::filesystem::remove(downloads() / "<script>alert(1).txt");
    // The link's attribute is set in single quotes, so the apostrophe has to become an entity or
    // it would end the address early. The ampersand is legal in a path and gets only the HTML
    // escape. The text shows the bare name without "Sub", and 2048 bytes read as "2 KB".
    writeFile(downloads() / "Sub" / "it's \"q\" & r.txt", std::string(2048, 'x'));
    EXPECT_EQ(manager().downloadsTableHTML(),
        std::string(kTableHead)
            + row(0,
                "<a href='/Download-File-" + folderURL()
                    + "/Sub/it&#39;s%20%22q%22%20&amp;%20r.txt'>it&#39;s &quot;q&quot; &amp; r.txt</a>",
                "2 KB")
            + emptyRows(1) + "</table>");
}

TEST_F(TransferTableTest, FilesOfSubfoldersFollowInPlaceAndSixRowsAreTheLeast)
{
    for (const auto* name : { "a.txt", "b.txt", "c.txt" })
        writeFile(downloads() / name);
    for (const auto* name : { "d.txt", "e.txt", "f.txt", "g.txt" })
        writeFile(downloads() / "Sub" / "Deeper" / name);
    auto files = manager().allFiles();
    ASSERT_EQ(files.size(), 7u);
    // The subfolder's files come together, where the subfolder is listed; the folders have no row.
    auto first
        = std::ranges::find_if(files, [](const auto& file) { return file.first.parent_path().filename() == "Deeper"; });
    ASSERT_NE(first, files.end());
    EXPECT_TRUE(std::all_of(
        first, first + 4, [](const auto& file) { return file.first.parent_path().filename() == "Deeper"; }));
    auto table = manager().downloadsTableHTML();
    std::size_t rows = 0;
    // Searching on from one past the last hit counts each row's opening tag once.
    for (auto at = table.find("<tr "); at != std::string::npos; at = table.find("<tr ", at + 1))
        ++rows;
    EXPECT_EQ(rows, 7u);
    EXPECT_EQ(table.find("&nbsp;"), std::string::npos) << "no empty row";
    // The seventh row has number 6, an even one. Its address is put together by hand from the
    // path, which works only while that path has no character that a URL or HTML escapes.
    EXPECT_TRUE(table.ends_with(row(6,
                                    "<a href='/Download-File-" + files[6].first.string().insert(0, "file://") + "'>"
                                        + files[6].first.filename().string() + "</a>",
                                    "4 B")
        + "</table>"));
}

TEST_F(TransferTableTest, ALinkGetsOnlyARegularFileInsideTheDownloads)
{
    writeFile(downloads() / "Sub" / "file.txt");
    writeFile(m_root / "outside.txt");
    // Both links lie inside the downloads but lead out of them, one straight to a file and one to
    // a folder above. A comparison of path prefixes alone would let them through.
    std::filesystem::create_symlink(m_root / "outside.txt", downloads() / "link.txt");
    std::filesystem::create_symlink(m_root.path(), downloads() / "up");
    auto link = [&](std::string_view path) { return "/Download-File-" + folderURL() + std::string(path); };
    EXPECT_EQ(manager().fileForTransferPath(link("/Sub/file.txt")), downloads() / "Sub" / "file.txt");
    EXPECT_EQ(manager().fileForTransferPath("/download-FILE-" + folderURL() + "/Sub/file.txt"),
        downloads() / "Sub" / "file.txt")
        << "the prefix in any case";
    // In turn: plain parent steps, the same with encoded dots, with encoded slashes, a link to a
    // file, a path through a linked folder, a folder in place of a file, and a name that does not
    // exist.
    for (auto path : { "/Sub/../../../outside.txt", "/Sub/%2e%2e/%2E%2E/%2e%2e/outside.txt",
             "/Sub/..%2F..%2F..%2Foutside.txt", "/link.txt", "/up/outside.txt", "/Sub", "/missing.txt" })
        EXPECT_EQ(manager().fileForTransferPath(link(path)), std::nullopt) << path;
    // This file exists and its URL is well formed; it is refused for its place alone.
    EXPECT_EQ(manager().fileForTransferPath("/Download-File-"
                  + platform::URL::fileURLWithPath((m_root / "outside.txt").string()).absoluteString()),
        std::nullopt);
    EXPECT_EQ(manager().fileForTransferPath("/Download-File-https://example.org/x"), std::nullopt);
    EXPECT_EQ(manager().fileForTransferPath("/tabs"), std::nullopt);
}

} // namespace
