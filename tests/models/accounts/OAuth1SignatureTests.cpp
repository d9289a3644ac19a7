/*
 * Checks the OAuth 1 signing helpers singly and chained: parameters become a base string, the two
 * secrets become a key, both are hashed into a base64 signature, and that ends up in the
 * Authorization header. Nonce and timestamp are passed in as ordinary parameters, so the results
 * can be compared with fixed strings.
 */
#include "models/accounts/OAuth1Signature.h"

#include <gtest/gtest.h>

namespace vu::oauth1 {

// The worked examples of RFC 5849 section 1.2: the temporary credentials, the token and the
// protected resource requests, with their published signatures.
TEST(OAuth1Signature, SignsTheWorkedExamplesOfTheStandard)
{
    struct Case {
        const char* method;
        const char* baseURI;
        Parameters parameters;
        const char* tokenSecret;
        const char* signature;
    };
    // The parameters are listed unsorted, since sorting is the base string's work. The query of
    // the GET request is given as parameters, file and size, and not in the address. The first
    // request has no token yet, hence its empty token secret.
    const Case cases[] = {
        { "POST", "https://photos.example.net/initiate",
            { { "oauth_consumer_key", "dpx95u4j0o4d8s18" }, { "oauth_signature_method", "HMAC-SHA1" },
                { "oauth_timestamp", "137131200" }, { "oauth_nonce", "wIjqoS" },
                { "oauth_callback", "http://printer.example.com/ready" } },
            "", "74KNZJeDHnMBp0EMJ9ZHt/XKycU=" },
        { "POST", "https://photos.example.net/token",
            { { "oauth_consumer_key", "dpx95u4j0o4d8s18" }, { "oauth_token", "hh8y41x9cueuliin" },
                { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_timestamp", "137131201" },
                { "oauth_nonce", "walatlh" }, { "oauth_verifier", "hfdp7dh39dks9884" } },
            "hdhd0244k9j7ao03", "gKgrFCywp7rO0OXSjdot/IHF7IU=" },
        { "GET", "http://photos.example.net/photos",
            { { "file", "vacation.jpg" }, { "size", "original" }, { "oauth_consumer_key", "dpx95u4j0o4d8s18" },
                { "oauth_token", "nnpp935s01sl7vtp" }, { "oauth_signature_method", "HMAC-SHA1" },
                { "oauth_timestamp", "137131202" }, { "oauth_nonce", "chapoH" } },
            "pfkkdhi9sl3r4s00", "MdpQcU8iPSUjWoN/UDMsK2sui9I=" },
    };
    for (const auto& test : cases) {
        auto base = signatureBaseString(test.method, test.baseURI, test.parameters);
        EXPECT_EQ(hmacSHA1Signature(base, signingKey("kd24iq12o263ja94", test.tokenSecret)), test.signature)
            << test.baseURI;
    }
}

// Section 3.4.1.1: repeated names sort by value, and what arrived encoded is encoded again.
TEST(OAuth1Signature, BuildsTheBaseStringOfTheStandard)
{
    // Names are compared once encoded: c@ becomes c%40 and sorts before c2, because % comes before
    // 2. Compared raw, @ would come after it.
    Parameters parameters { { "b5", "=%3D" }, { "a3", "a" }, { "c@", "" }, { "a2", "r b" }, { "c2", "" },
        { "a3", "2 q" }, { "oauth_consumer_key", "9dagj38o78pch4q4" }, { "oauth_token", "kkg2d1bg8f75shh5" },
        { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_timestamp", "137131201" }, { "oauth_nonce", "7d8f3e4a" } };
    // A value is encoded by itself and again with the joined string, so the blank in "r b" becomes
    // %20 and then %2520. Empty values keep their equals sign.
    EXPECT_EQ(signatureBaseString("POST", "http://example.com/request", parameters),
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
        "%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1"
        "%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth1Signature, EncodesAllButTheUnreservedCharacters)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    // Encoding works on bytes, so é gives two escapes. A percent sign is escaped like other
    // reserved text, with no attempt to spot input that is already encoded.
    const Case cases[] = {
        { "a&b=c", "a%26b%3Dc" },
        { "1+1/2", "1%2B1%2F2" },
        { "two words", "two%20words" },
        { "Café", "Caf%C3%A9" },
        { "-._~AZaz09", "-._~AZaz09" },
        { "%", "%25" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(percentEncode(test.text), test.encoded) << test.text;
}

TEST(OAuth1Signature, EncodesBothPartsOfTheSigningKey)
{
    // Encoding the parts leaves the joining & as the only one in the key. It stays even when the
    // token secret is empty.
    EXPECT_EQ(signingKey("a&b", "c=d e"), "a%26b&c%3Dd%20e");
    EXPECT_EQ(signingKey("secret", ""), "secret&");
}

TEST(OAuth1Signature, PutsTheSignatureLastInTheHeader)
{
    // The parameters keep the order given and are written whatever their names, x_auth_mode
    // included, so the caller chooses what goes into the header.
    EXPECT_EQ(authorizationHeader({ { "oauth_token", "a b" }, { "x_auth_mode", "client_auth" } }, "x+y/z="),
        "OAuth oauth_token=\"a%20b\", x_auth_mode=\"client_auth\", oauth_signature=\"x%2By%2Fz%3D\"");
}

} // namespace vu::oauth1
