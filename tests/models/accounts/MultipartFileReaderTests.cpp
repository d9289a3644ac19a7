/*
 * Checks that MultipartFileReader picks the file part out of a multipart body however the body is
 * cut, and that the helpers around it handle whole bodies, boundaries and client file names. The
 * tests feed bytes through consume, collect what the callback receives, and ask for completeness
 * and the file name afterwards. One shared body, with decoys inside the file's bytes, serves
 * several of them.
 */
#include "models/accounts/MultipartFileReader.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

// The span only points into the text, so the string must outlive its use. A temporary passed
// straight to consume lasts until that statement ends.
std::span<const std::uint8_t> bytes(std::string_view text) { return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }; }

// The file's bytes hold the line breaks, a header end and a near-delimiter of their own.
const std::string kContent = "line one\r\n\r\nline two\r\n--bound not it\r\n-";
// Parts stand before and after the file, and their text must not reach the callback. The line
// break ahead of --bound belongs to the delimiter, not to the file. As the content itself ends in
// a line break and one dash, that partial match has to be given back as content before the real
// delimiter is matched.
const std::string kBody = "preamble\r\n--bound\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
                          "--bound\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"
                          "Content-Type: text/plain\r\n\r\n"
    + kContent + "\r\n--bound\r\nContent-Disposition: form-data; name=\"after\"\r\n\r\nx\r\n--bound--\r\n";

struct Read {
    std::string content;
    bool complete;
    std::string name;
};

// Feeds the pieces between the cuts, which must be in ascending order. The body's end is added as
// the last cut, so an empty list means one single piece.
Read readInPieces(const std::string& body, std::vector<std::size_t> cuts)
{
    Read result;
    MultipartFileReader reader("bound", [&](std::span<const std::uint8_t> chunk) {
        result.content.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
    });
    std::size_t start = 0;
    cuts.push_back(body.size());
    for (auto cut : cuts) {
        // This holds for bodies without a file as well: consume still returns true, and the lack
        // shows in hasCompleteFile.
        EXPECT_TRUE(reader.consume(bytes(std::string_view(body).substr(start, cut - start))));
        start = cut;
    }
    result.complete = reader.hasCompleteFile();
    result.name = reader.fileName();
    return result;
}

TEST(MultipartFileReader, StoresTheSameBytesWhereverTheBodyIsCutInTwo)
{
    // Both ends are included, so an empty first piece and an empty last piece are tried too.
    for (std::size_t cut = 0; cut <= kBody.size(); ++cut) {
        auto read = readInPieces(kBody, { cut });
        EXPECT_EQ(read.content, kContent) << "cut at " << cut;
        EXPECT_TRUE(read.complete) << "cut at " << cut;
        EXPECT_EQ(read.name, "notes.txt");
    }
    // And byte by byte.
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < kBody.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(readInPieces(kBody, everyByte).content, kContent);
}

TEST(MultipartFileReader, FindsNoCompleteFileInBodiesWithoutOne)
{
    struct Case {
        const char* name;
        std::string body;
    };
    // The first cut by 5 leaves "line " of the content; the second leaves the whole content and
    // \r\n--b of the delimiter.
    for (const auto& [name, body] : std::initializer_list<Case> {
             { "no file part", "--bound\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--bound--\r\n" },
             { "cut before the closing delimiter", kBody.substr(0, kBody.find(kContent) + 5) },
             { "cut inside the delimiter", kBody.substr(0, kBody.find(kContent) + kContent.size() + 5) },
             { "another boundary", "--other\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--other--" },
             { "empty", "" },
         }) {
        EXPECT_FALSE(readInPieces(body, {}).complete) << name;
        EXPECT_FALSE(multipartFileContent(bytes(body), "bound")) << name;
    }
}

TEST(MultipartFileReader, RefusesAHeaderBlockWithoutEnd)
{
    MultipartFileReader reader("b", [](auto) { return true; });
    EXPECT_TRUE(reader.consume(bytes("--b\r\nContent-Disposition: form-data; name=\"file\"\r\n")));
    // No blank line has ended the headers yet, so the reader must give up at some limit instead of
    // collecting without end.
    EXPECT_FALSE(reader.consume(bytes(std::string(20000, 'x'))));
}

TEST(MultipartFileReader, TakesTheFileOfAWholeBodyWithoutItsLastLineBreak)
{
    auto content = multipartFileContent(bytes(kBody), "bound");
    ASSERT_TRUE(content);
    EXPECT_EQ(std::string(content->begin(), content->end()), kContent);
}

TEST(MultipartFileReader, ReadsTheBoundaryAndKeepsClientNamesInsideTheFolder)
{
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=----abc"), "----abc");
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=\"a b\""), "a b");
    // A missing boundary and an empty one both give no value.
    EXPECT_FALSE(multipartBoundary("multipart/form-data"));
    EXPECT_FALSE(multipartBoundary("multipart/form-data; boundary="));
    struct Case {
        std::string sent;
        std::string kept;
    };
    // Both kinds of slash separate folders, and the last component is kept. If that is empty, a
    // dot name, or holds a zero byte or line break, the result is "file". The explicit length of 3
    // is needed because the literal would otherwise end at its zero byte. Markup characters stay
    // as sent.
    for (const auto& [sent, kept] : std::initializer_list<Case> {
             { "notes.txt", "notes.txt" },
             { "../../etc/passwd", "passwd" },
             { "C:\\Users\\ann\\report.pdf", "report.pdf" },
             { "/absolute/path.txt", "path.txt" },
             { "..", "file" },
             { ".", "file" },
             { "dir/", "file" },
             { "", "file" },
             { std::string("a\0b", 3), "file" },
             { "line\nbreak", "file" },
             { "<img src=x onerror=alert(1)>.txt", "<img src=x onerror=alert(1)>.txt" },
         }) {
        EXPECT_EQ(safeUploadName(sent), kept) << sent;
    }
    // The name comes from the part's disposition line, quoted or not.
    for (const auto& [line, name] : std::initializer_list<std::pair<std::string, std::string>> {
             { "name=\"file\"; filename=\"a b.txt\"", "a b.txt" },
             { "name=\"file\"; filename= plain.txt ", "plain.txt" },
             { "name=\"file\"", "file" },
             { "name=\"file\"; filename=\"../x\"", "x" },
         }) {
        auto body = "--b\r\nContent-Disposition: form-data; " + line + "\r\n\r\nx\r\n--b--";
        MultipartFileReader reader("b", [](auto) { return true; });
        reader.consume(bytes(body));
        EXPECT_EQ(reader.fileName(), name) << line;
    }
}

} // namespace
} // namespace vu::test
