/*
 * Exercises InstapaperAccount, for the most part against a canned HTTP server: request signing,
 * signing in and out, syncing the reading list, limits on lists, adding pages and the per-user
 * right. The fixture creates one account on demand, points it at the server's origin and registers
 * it as the one the reading list code looks up. A test sets the canned answers, calls the account,
 * then waits on the loop or on the server's request count before it checks the sent form fields
 * and the stored pages. The wait matters because replies arrive asynchronously.
 */
#include "models/accounts/InstapaperAccount.h"
#include "ReadLaterTestSupport.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/net/URLRequest.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    using Folder = ReadingList::Folder;

    class InstapaperTest : public ReadLaterTest {
    protected:
        // Creates the account on the first call and hands out the same one afterwards, so owner
        // counts only in a test's first call. Without an owner the administrator gets the account.
        InstapaperAccount& account(User* owner = nullptr)
        {
            if (!m_account) {
                m_account = std::make_unique<InstapaperAccount>(owner ? *owner : admin(),
                    InstapaperAccount::Configuration {
                        .origin = m_service.origin(), .consumerKey = "ck", .consumerSecret = "cs" });
            }
            return *m_account;
        }
        // Signed in, and Instapaper chosen for the reading list.
        InstapaperAccount& signedIn(User* owner = nullptr)
        {
            auto& instapaper = account(owner);
            // Token and secret are stored directly, so a test that starts here makes no access
            // token request and its request count starts at zero.
            instapaper.setSettings(platform::Dictionary { { "name", platform::Value("ann") },
                { "token", platform::Value("tk") }, { "secret", platform::Value("ts") } });
            instapaper.user().settings().setValue(platform::Value(std::int64_t(1)), "readingListService");
            return instapaper;
        }
        // Both folders are asked for at the same path and told apart by the folder_id field, so
        // one handler serves the two, with the same status for either. The strings are captured by
        // copy because the handler runs after this call has returned.
        void answerLists(std::string unread, std::string archive, int status = 200)
        {
            m_service.answer("/api/1/bookmarks/list", [=](const ReceivedRequest& request) {
                bool isArchive = sentFields(request.body)["folder_id"] == "archive";
                return CannedHTTPServer::response(
                    status, isArchive ? archive : unread, { { "Content-Type", "application/json" } });
            });
        }
        InstapaperTest()
        {
            // The lookup belongs to the class, not to an object, and reads m_account when it is
            // called. It gives null for other services, and for Instapaper until a test has
            // created the account.
            ReadingListServiceAccount::setLookup([this](User&, ReadingListServiceAccount::Service service) {
                return service == ReadingListServiceAccount::Service::instapaper ? m_account.get() : nullptr;
            });
        }
        ~InstapaperTest() override
        {
            // The lookup holds a pointer to this fixture, so it is cleared before the account is
            // destroyed; otherwise it would outlive both.
            ReadingListServiceAccount::setLookup(nullptr);
            m_account.reset();
        }

        std::unique_ptr<InstapaperAccount> m_account;
    };

} // namespace

TEST_F(InstapaperTest, SignsEachValueOnceInTheBodyAndTwiceInTheBaseString)
{
    InstapaperAccount account(
        admin(), { .origin = "https://www.instapaper.com", .consumerKey = "ck", .consumerSecret = "cs&1" });
    // The nonce and the time are passed in fixed, which makes the signature the same on every run
    // and lets it be compared with a constant.
    auto request = account.signedRequest("bookmarks/add",
        { { "url", "https://a.example/x?y=1&z=2" }, { "title", "Café + Bar/Ü" } }, "tk", "ts=2",
        InstapaperAccount::Nonce { "N", 1700000000 });
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url().absoluteString(), "https://www.instapaper.com/api/1/bookmarks/add");
    EXPECT_EQ(request->httpMethod(), "POST");
    auto body = std::string(request->httpBody()->begin(), request->httpBody()->end());
    // A space becomes %20 and a literal plus %2B, so a form decoder that reads + as a space still
    // gets the right title. The é is escaped as its two UTF-8 bytes, C3 and A9.
    EXPECT_NE(body.find("title=Caf%C3%A9%20%2B%20Bar%2F%C3%9C"), std::string::npos) << body;
    EXPECT_NE(body.find("url=https%3A%2F%2Fa.example%2Fx%3Fy%3D1%26z%3D2"), std::string::npos) << body;
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    // Worked out apart from this code, with the consumer secret's "&" and the token secret's "="
    // encoded in the key.
    auto header = *request->valueForHTTPHeaderField("Authorization");
    EXPECT_TRUE(header.starts_with("OAuth ")) << header;
    // The signature is base64 text, so its own + and closing = appear in the header as %2B and
    // %3D.
    EXPECT_TRUE(header.ends_with("oauth_signature=\"2QQBlQP%2BCfJsBTxu7TjjKSqEgV8%3D\"")) << header;
    EXPECT_NE(header.find("oauth_token=\"tk\""), std::string::npos);
    EXPECT_EQ(header.find("title="), std::string::npos) << "request parameters stay out of the header";
}

TEST_F(InstapaperTest, SignInStoresTheDecodedTokenAndDropsThePassword)
{
    // The secret comes before the token and both are escaped, so the reply has to be read by field
    // name and then decoded: a%2Bb%3D%3D becomes a+b==.
    m_service.answer("/api/1/oauth/access_token", 200, "oauth_token_secret=s%26t&oauth_token=a%2Bb%3D%3D",
        "application/x-www-form-urlencoded; charset=utf-8");
    account().setSettings(platform::Dictionary {
        { "name", platform::Value("ann@example.org") }, { "password", platform::Value("p&ss word") } });
    // Stays empty until the callback runs, which keeps "no answer yet" apart from a refusal.
    std::optional<bool> result;
    account().login(nullptr, [&](bool success) { result = success; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));

    EXPECT_TRUE(*result);
    auto sent = sentFields(m_service.requests("/api/1/oauth/access_token").at(0).body);
    EXPECT_EQ(sent["x_auth_mode"], "client_auth");
    EXPECT_EQ(sent["x_auth_username"], "ann@example.org");
    EXPECT_EQ(sent["x_auth_password"], "p&ss word");
    auto stored = *account().settings();
    EXPECT_EQ(stored["token"].stringValue(), "a+b==");
    EXPECT_EQ(stored["secret"].stringValue(), "s&t");
    EXPECT_EQ(platform::find(stored, "password"), nullptr);
    EXPECT_EQ(stored["name"].stringValue(), "ann@example.org");
    EXPECT_TRUE(account().isLoggedIn());

    account().logout();
    EXPECT_FALSE(account().isLoggedIn());
    // The whole dictionary is compared, so a token or secret left behind after signing out would
    // fail here.
    EXPECT_EQ(*account().settings(), (platform::Dictionary { { "name", platform::Value("ann@example.org") } }));
}

TEST_F(InstapaperTest, AFailedSignInStoresNothing)
{
    struct Case {
        int status;
        const char* body;
    };
    // The first reply holds a complete token pair but comes with 401, so the body alone must not
    // decide. The other two come with 200 and hold no pair.
    const Case cases[] = {
        { 401, "oauth_token=leaked&oauth_token_secret=s" },
        { 200, "Invalid xAuth credentials." },
        { 200, "" },
    };
    platform::Dictionary before { { "name", platform::Value("ann") }, { "password", platform::Value("pw") } };
    for (const auto& test : cases) {
        m_service.answer("/api/1/oauth/access_token", test.status, test.body, "text/plain");
        // The rounds share one account, so its settings are put back each time. The comparison
        // below includes the password: a failed attempt leaves it in place, while a successful one
        // drops it.
        account().setSettings(before);
        std::optional<bool> result;
        account().login(nullptr, [&](bool success) { result = success; });
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(*result) << test.body;
        EXPECT_EQ(*account().settings(), before) << test.body;
    }
}

TEST_F(InstapaperTest, WithoutAConsumerKeyNobodySignsInAndThePanelSaysWhy)
{
    // Only the key is set here; a configuration without the secret counts as having no key.
    InstapaperAccount unkeyed(admin(), { .origin = m_service.origin(), .consumerKey = "ck" });
    unkeyed.setSettings(
        platform::Dictionary { { "name", platform::Value("ann") }, { "password", platform::Value("pw") } });
    std::optional<bool> result;
    unkeyed.login(nullptr, [&](bool success) { result = success; });
    EXPECT_EQ(result, false) << "at once, without asking the service";
    EXPECT_TRUE(unkeyed.boolValue("isMissingKey"));
    EXPECT_EQ(unkeyed.stringValue("keyInfo"), localizedString("InstapaperKeyMissing"));

    EXPECT_FALSE(account().boolValue("isMissingKey"));
    EXPECT_EQ(account().stringValue("keyInfo"), std::nullopt);
    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(InstapaperTest, SyncMergesBothFoldersAndMirrorsTheMovesByTheServiceId)
{
    // Pages 11 and 12 belong to Instapaper, one in each folder; L1 has no service and L2 belongs
    // to another one.
    addEntry(entry("11", "https://gone.example", "instp"), Folder::unread);
    addEntry(entry("12", "https://gone-too.example", "instp"), Folder::read);
    addEntry(entry("L1", "https://local.example"), Folder::unread);
    addEntry(entry("L2", "https://other.example", "pkt"), Folder::unread);
    // The delete_ids come with the unread list but reach into both folders. The bookmark whose id
    // is an array is passed over without spoiling the rest. An id may be a number, like 21, or a
    // string, like 22.
    answerLists(R"([{"type":"meta","delete_ids":"11,12"},{"type":"user","user_id":1},
                    {"type":"bookmark","bookmark_id":21,"url":"https://new.example","title":"New"},
                    {"type":"bookmark","bookmark_id":[1],"url":"https://bad-id.example"}])",
        R"([{"type":"bookmark","bookmark_id":"22","url":"https://local.example","title":"Service title"}])");
    m_service.answer("/api/1/bookmarks/archive", 200, "[]");
    m_service.answer("/api/1/bookmarks/delete", 200, "[]");

    signedIn().sync(false);
    // This request results from merging the archive list, which is fetched second, so both lists
    // have been answered once it arrives.
    ASSERT_TRUE(runUntil([&] { return m_service.requests("/api/1/bookmarks/archive").size() == 1; }));

    auto lists = m_service.requests("/api/1/bookmarks/list");
    ASSERT_EQ(lists.size(), 2u);
    // Only Instapaper's unread pages are reported as already held: 12 is in the read folder, L1
    // has no service and L2 has another.
    EXPECT_EQ(sentFields(lists[0].body)["have"], "11");
    EXPECT_EQ(sentFields(lists[0].body)["limit"], "500");
    EXPECT_EQ(sentFields(lists[1].body)["folder_id"], "archive");
    // Pages 11 and 12 are deleted, 21 joins the unread folder, and bookmark 22 matches L1 by its
    // address and takes it from unread to read. L2 stays where it was.
    EXPECT_EQ(urls().first, (std::vector<std::string> { "https://other.example", "https://new.example" }));
    EXPECT_EQ(urls().second, (std::vector<std::string> { "https://local.example" }));
    auto local = *find("https://local.example");
    // A matched page keeps its local id and gets the service's id beside it, whereas a page first
    // seen at the service, like 21, takes that id as its own.
    EXPECT_EQ(local["id"].stringValue(), "L1");
    EXPECT_EQ(local["serviceId"].stringValue(), "22");
    EXPECT_EQ(local["service"].stringValue(), "instp");
    EXPECT_EQ(local["title"].stringValue(), "Service title");
    EXPECT_EQ((*find("https://new.example"))["id"].stringValue(), "21");
    // The service hears of the local page's move by its own id, never the local one.
    EXPECT_EQ(sentFields(m_service.requests("/api/1/bookmarks/archive")[0].body)["bookmark_id"], "22");
}

TEST_F(InstapaperTest, AnIntegerDeleteIdRemovesThatPage)
{
    addEntry(entry("11", "https://a.example", "instp"), Folder::unread);
    addEntry(entry("12", "https://b.example", "instp"), Folder::unread);
    // Here delete_ids is a bare number, not a comma-separated string. Calling mergeItems directly
    // needs neither a sign-in nor a reply from the server.
    account().mergeItems(nlohmann::json::parse(R"([{"type":"meta","delete_ids":12}])"), false);
    EXPECT_EQ(urls().first, (std::vector<std::string> { "https://a.example" }));
}

TEST_F(InstapaperTest, SyncsAtMostEveryFiveMinutesOnTheLoopsClock)
{
    answerLists("[]", R"([{"type":"bookmark","bookmark_id":1,"url":"https://read.example"}])");
    signedIn().sync(false);
    // The archive list is fetched second, so once its page shows up in the read folder the first
    // sync has made both its requests.
    ASSERT_TRUE(runUntil([&] { return folderOf("https://read.example") == Folder::read; }));
    advance(300);
    account().sync(false);
    advance(0.5);
    account().sync(false);
    // A sync that goes ahead asks for the unread list and then the archive, so two of them make 2
    // + 2 = 4 requests.
    ASSERT_TRUE(m_service.waitForRequests(4));
    EXPECT_EQ(m_service.requests("/api/1/bookmarks/list").size(), 4u)
        << "300 s after the first is still too early; the one after that passes";
}

TEST_F(InstapaperTest, ABadListChangesNothingStored)
{
    struct Case {
        int status;
        const char* body;
    };
    // Four of these bodies name page 11 for deletion, so it would vanish if part of a bad list
    // were applied. The second breaks off after the delete entry, the third has a 5 where an
    // object belongs, the fourth is no array, and the fifth is well formed but comes with status
    // 500.
    const Case cases[] = {
        { 200, "<html>maintenance</html>" },
        { 200, R"([{"type":"meta","delete_ids":"11"},{"type":"bookmark")" },
        { 200, R"([{"type":"meta","delete_ids":"11"}, 5])" },
        { 200, R"({"type":"meta","delete_ids":"11"})" },
        { 500, R"([{"type":"meta","delete_ids":"11"}])" },
    };
    addEntry(entry("11", "https://kept.example", "instp"), Folder::unread);
    signedIn();
    // Requests add up over the rounds, two in each, so the count carries on: 1 and 2, then 3 and
    // 4, up to 10.
    std::size_t seen = 0;
    for (const auto& test : cases) {
        // The archive's reply is no list either, so only the unread list could stamp the date.
        answerLists(test.body, "{}", test.status);
        // Holding the reply lets the clock move on a second between request and reply. A date
        // stamped on the reply would then be the current time and fail the less-than check below.
        m_service.hold();
        // Called in place of sync, whose five-minute limit would stop the later rounds.
        account().fetchFolder(false);
        ASSERT_TRUE(m_service.waitForRequests(++seen));
        advance(1);
        m_service.release();
        ASSERT_TRUE(m_service.waitForRequests(++seen)) << "the archive follows whatever the unread list held";
        EXPECT_EQ(urls().first, (std::vector<std::string> { "https://kept.example" })) << test.body;
        EXPECT_LT(storedDate(InstapaperAccount::kLastUpdateDateKey), now()) << test.body;
    }
}

TEST_F(InstapaperTest, ArchiveLimitIsClampedToOneTo500)
{
    struct Case {
        platform::Value setting;
        const char* limit;
    };
    // Zero is raised to 1 and 800 cut to 500. A setting that is no number is treated like the
    // lowest value.
    const Case cases[] = { { platform::Value(std::int64_t(0)), "1" }, { platform::Value(std::int64_t(1)), "1" },
        { platform::Value(std::int64_t(120)), "120" }, { platform::Value(std::int64_t(800)), "500" },
        { platform::Value("many"), "1" } };
    answerLists("[]", "[]");
    signedIn();
    std::size_t seen = 0;
    for (const auto& test : cases) {
        // The limit is read from the owner's settings at each fetch, so a change takes effect on
        // the same account.
        admin().settings().setValue(test.setting, InstapaperAccount::kArchiveLimitKey);
        // Fetching the archive makes one request a round, so the last request on the server is
        // this round's.
        account().fetchFolder(true);
        ASSERT_TRUE(m_service.waitForRequests(++seen));
        EXPECT_EQ(sentFields(m_service.requests().back().body)["limit"], test.limit);
    }
}

TEST_F(InstapaperTest, AnAddStampsTheLocalPageOnlyOnAGoodReply)
{
    addEntry(entry("L1", "https://local.example"), Folder::unread);
    m_service.answer("/api/1/bookmarks/add", 200, R"({"bookmark_id":5})");
    signedIn().addItem("https://local.example", "Local");
    ASSERT_TRUE(m_service.waitForRequests(1));
    EXPECT_EQ(sentFields(m_service.requests()[0].body)["title"], "Local");

    // This reply is a list with a typed entry, the form the list calls use; the one before was a
    // bare object without a title.
    m_service.answer("/api/1/bookmarks/add", 200, R"([{"type":"bookmark","bookmark_id":5,"title":"At the service"}])");
    account().addItem("https://local.example", "");
    // The first reply stamped the page already: the wait is for the second one's title.
    ASSERT_TRUE(runUntil([&] { return (*find("https://local.example"))["title"].stringValue() == "At the service"; }));
    ASSERT_EQ(m_service.requests().size(), 2u);
    // An empty title is left out of the form altogether, not sent as an empty field.
    EXPECT_EQ(sentFields(m_service.requests()[1].body).count("title"), 0u);
    auto local = *find("https://local.example");
    EXPECT_EQ(local["serviceId"].stringValue(), "5");
    EXPECT_EQ(local["title"].stringValue(), "At the service");
}

TEST_F(InstapaperTest, AUserOtherThanTheAdministratorNeedsTheRight)
{
    auto& ann = makeUser("ann");
    answerLists("[]", "[]");
    ann.settings().setValue(platform::Value(false), InstapaperAccount::kRightKey);
    // This is the test's first use of the account, so ann becomes its owner. Token and secret are
    // in place, which leaves the right alone to decide.
    auto& instapaper = signedIn(&ann);
    EXPECT_FALSE(instapaper.isLoggedIn());
    // A refused sync must not start the five-minute wait: the clock has not moved when sync is
    // called again below, and that call has to go through.
    instapaper.sync(true);
    ann.settings().setValue(platform::Value(true), InstapaperAccount::kRightKey);
    EXPECT_TRUE(instapaper.isLoggedIn());
    instapaper.sync(false);
    ASSERT_TRUE(m_service.waitForRequests(2));
    EXPECT_EQ(m_service.requests().size(), 2u) << "only the sync with the right reached the service";
}

} // namespace vu::test
