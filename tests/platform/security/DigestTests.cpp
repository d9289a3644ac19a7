/*
 * Checks MD5, SHA-1, SHA-256 and the two HMACs against known answers, byte for byte. Each test
 * builds a table of rows, where a row carries its function as a plain pointer together with the
 * input and the expected hex. One loop then calls the pointer, turns the resulting bytes into text
 * with hexString and compares. The rows share no state, so their order is free and a new vector
 * needs only a new row.
 */
#include "platform/security/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct DigestCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing or they would not
    // convert to it.
    Data (*hash)(std::string_view);
    std::string input;
    // Lower-case digits without separators, two for each byte: 32 for MD5, 40 for SHA-1, 64 for
    // SHA-256.
    const char* hex;
};

TEST(Digest, MatchesThePublishedTestVectors)
{
    // 1,000,000 is exactly 15,625 blocks of 64 bytes, so the padding has to fill one more block of
    // its own.
    const std::string millionA(1'000'000, 'a');
    // 56 characters: with the padding byte and the 8-byte length that makes 65, one more than a
    // 64-byte block holds, so the padding spills into a second block.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const DigestCase cases[] = {
        // RFC 1321, appendix A.5
        { "MD5 empty", [](std::string_view s) { return md5(s); }, "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "MD5 a", [](std::string_view s) { return md5(s); }, "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "MD5 abc", [](std::string_view s) { return md5(s); }, "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "MD5 message digest", [](std::string_view s) { return md5(s); }, "message digest",
            "f96b697d7cb7938d525a2f31aaf161d0" },
        { "MD5 80 digits", [](std::string_view s) { return md5(s); },
            "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
        // FIPS 180 examples
        { "SHA-1 empty", [](std::string_view s) { return sha1(s); }, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "SHA-1 abc", [](std::string_view s) { return sha1(s); }, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "SHA-1 two blocks", [](std::string_view s) { return sha1(s); }, twoBlocks,
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { "SHA-1 a million a", [](std::string_view s) { return sha1(s); }, millionA,
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
        { "SHA-256 empty", [](std::string_view s) { return sha256(s); }, "",
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "SHA-256 abc", [](std::string_view s) { return sha256(s); }, "abc",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "SHA-256 two blocks", [](std::string_view s) { return sha256(s); }, twoBlocks,
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "SHA-256 a million a", [](std::string_view s) { return sha256(s); }, millionA,
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the name tells which row failed.
    for (auto& testCase : cases)
        EXPECT_EQ(hexString(testCase.hash(testCase.input)), testCase.hex) << testCase.name;
}

struct HMACCase {
    const char* name;
    // The key comes first, then the message. Both have the same type, so a swapped pair would
    // still compile.
    Data (*mac)(std::string_view, std::string_view);
    std::string key;
    std::string message;
    const char* hex;
};

TEST(Digest, HMACsMatchThePublishedTestVectors)
{
    // The parentheses matter: with braces this would be a string of two characters, not 20 equal
    // bytes.
    const std::string key20(20, '\x0b');
    // Bytes above 0x7f are negative where char is signed, so these rows also catch a sign-extended
    // key or message byte.
    const std::string keyAA20(20, '\xaa');
    const std::string dd50(50, '\xdd');
    // Goes with the keys of 80 and 131 bytes, which exceed the 64-byte block and so are replaced
    // by their own hash before use.
    const std::string longKeyMessage = "Test Using Larger Than Block-Size Key - Hash Key First";
    auto sha1Mac = [](std::string_view key, std::string_view message) { return hmacSHA1(key, message); };
    auto sha256Mac = [](std::string_view key, std::string_view message) { return hmacSHA256(key, message); };
    const HMACCase cases[] = {
        // RFC 2202, test cases 1, 2, 3 and 6
        { "SHA-1 case 1", sha1Mac, key20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { "SHA-1 case 2", sha1Mac, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { "SHA-1 case 3", sha1Mac, keyAA20, dd50, "125d7342b9ac11cd91a39af48aa17b4f63f175d3" },
        { "SHA-1 key longer than a block", sha1Mac, std::string(80, '\xaa'), longKeyMessage,
            "aa4ae5e15272d00e95705637ce8a3b55ed402112" },
        // RFC 4231, test cases 1, 2, 3 and 6
        { "SHA-256 case 1", sha256Mac, key20, "Hi There",
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { "SHA-256 case 2", sha256Mac, "Jefe", "what do ya want for nothing?",
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        { "SHA-256 case 3", sha256Mac, keyAA20, dd50,
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
        { "SHA-256 key longer than a block", sha256Mac, std::string(131, '\xaa'), longKeyMessage,
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
        // An empty key and message still give the MAC, not an error or an empty result.
        { "SHA-1 empty", sha1Mac, "", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d" },
        { "SHA-256 empty", sha256Mac, "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad" },
    };
    for (auto& testCase : cases)
        EXPECT_EQ(hexString(testCase.mac(testCase.key, testCase.message)), testCase.hex) << testCase.name;
}

} // namespace
} // namespace platform
