/*
 * Checks the byte helpers: digests written as hexadecimal text, splitting by a separator, prefix
 * and suffix tests, and hashing a file piece by piece. Digest texts are compared with published
 * examples, while file hashes are compared with the platform's one-shot digests of the same bytes.
 * The file cases pick their sizes around kFileHashChunkSize, so they follow along if that constant
 * changes.
 */
#include "platform/security/Digest.h"
#include "platform/security/DigestState.h"
#include "support/TemporaryFolder.h"
#include "ui/controls/DataUtilities.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vu {
namespace {

using platform::DigestState;

ByteSpan bytes(std::string_view text)
{
    return platform::bytesOf(text);
}

TEST(DataDigests, MatchTheStandardsVectorsAsUpperCasePairs)
{
    struct Case {
        std::string input;
        std::string md5;
        std::string sha1;
        std::string sha256;
    };
    // RFC 1321 and FIPS 180 examples.
    for (auto& [input, md5, sha1, sha256] : std::vector<Case> {
             { "", "D41D8CD98F00B204E9800998ECF8427E", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709",
                 "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855" },
             { "abc", "900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D",
                 "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD" },
             { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                 "57EDF4A22BE3C955AC49DA2E2107B67A", "50ABF5706A150990A08B2C5EA40FA0E585554732",
                 "F371BC4A311F2B009EEF952DD83CA80E2B60026C8E935592D0F9C308453C813E" },
         }) {
        EXPECT_EQ(md5Digest(bytes(input), ""), md5);
        EXPECT_EQ(sha1Digest(bytes(input), ""), sha1);
        EXPECT_EQ(sha256Digest(bytes(input), ""), sha256);
    }
    auto spaced = md5Digest(bytes(""), " ");
    // MD5 gives 16 bytes, so 32 digits and 15 spaces between the pairs; 48 would mean a space
    // after the last pair.
    EXPECT_EQ(spaced.size(), 47u);
    EXPECT_TRUE(spaced.starts_with("D4 1D 8C"));
}

TEST(DataSplit, SkipsEmptyPiecesButKeepsAnEmptyLastOne)
{
    auto pieces = [](std::string_view data, std::string_view separator) {
        std::vector<std::string> texts;
        for (auto& piece : split(bytes(data), bytes(separator)))
            texts.emplace_back(piece.begin(), piece.end());
        return texts;
    };
    // The empty piece between the two commas is dropped, but the one after the final comma is
    // kept: a, b and an empty text.
    EXPECT_EQ(pieces("a,,b,", ","), (std::vector<std::string> { "a", "b", "" }));
    EXPECT_EQ(pieces(",a", ","), (std::vector<std::string> { "a" }));
    EXPECT_EQ(pieces("abc", ","), (std::vector<std::string> { "abc" }));
    // The four dashes are two separators with nothing between them, and the leading pair gives no
    // piece either.
    EXPECT_EQ(pieces("--a----b", "--"), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(pieces("a,b", ""), (std::vector<std::string> { "a,b" })) << "no separator: one piece";

    // An empty prefix or suffix matches, and one longer than the data does not.
    EXPECT_TRUE(hasPrefix(bytes("abc"), bytes("")));
    EXPECT_TRUE(hasPrefix(bytes("abc"), bytes("ab")));
    EXPECT_FALSE(hasPrefix(bytes("ab"), bytes("abc")));
    EXPECT_TRUE(hasSuffix(bytes("abc"), bytes("bc")));
    EXPECT_TRUE(hasSuffix(bytes("abc"), bytes("")));
    EXPECT_FALSE(hasSuffix(bytes("bc"), bytes("abc")));
}

TEST(FileDigest, HashesAFileInChunksAsItsBytesWouldBe)
{
    test::TemporaryFolder folder;
    std::string content;
    // Running numbers make the chunks differ from each other, so a chunk that is skipped, repeated
    // or swapped changes the digest.
    for (int index = 0; content.size() < 3 * kFileHashChunkSize + 1; ++index)
        content += std::to_string(index) + ",";
    // An empty file, exactly one chunk, one byte more, and at least three chunks plus one byte,
    // where the last read comes up short.
    for (auto size : { std::size_t { 0 }, kFileHashChunkSize, kFileHashChunkSize + 1, content.size() }) {
        auto path = folder / "file";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file is read. Opening it also empties the file left by the previous size.
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(size));
        for (auto algorithm : { DigestState::Algorithm::MD5, DigestState::Algorithm::SHA1, DigestState::Algorithm::SHA256 }) {
            // A fresh state for each algorithm, since finalize ends the one before.
            DigestState state(algorithm);
            ASSERT_TRUE(updateFromFile(state, path));
            auto expected = algorithm == DigestState::Algorithm::MD5 ? platform::md5(std::string_view(content).substr(0, size))
                : algorithm == DigestState::Algorithm::SHA1         ? platform::sha1(std::string_view(content).substr(0, size))
                                                                     : platform::sha256(std::string_view(content).substr(0, size));
            EXPECT_EQ(state.finalize(), expected) << size;
        }
    }

    DigestState state(DigestState::Algorithm::SHA256);
    EXPECT_FALSE(updateFromFile(state, folder / "missing"));
    EXPECT_FALSE(updateFromFile(state, folder.path())) << "a read error ends the hash and reports it";
}

} // namespace
} // namespace vu
