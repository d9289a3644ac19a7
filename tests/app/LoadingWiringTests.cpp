// The users and their settings with the page loading services the app installs at start:
// each user's website data store, its cookies in private mode, its browser identities and its
// certificates, all through the app's own objects.

#include "app/AppWiringTest.h"

#include "app/AppDelegate.h"
#include "models/loading/PerSiteBrowserId.h"
#include "platform/ui/Application.h"

#include "models/loading/CustomBrowserId.h"
#include "models/loading/BrowserIdManager.h"
#include "foundation/net/Keychain.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/CredentialLists.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/net/support/TestServers.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebEngine.h"
#include "browser/tab/BrowserTabView.h"
#include "foundation/net/HTTPFetch.h"
#include "models/downloads/BackgroundDownloadSession.h"
#include "models/startpage/Quickstarter.h"
#include "ui/shell/TabServices.h"
#include "platform/web/WebsiteDataStore.h"
#include "support/RunUntil.h"
#include "users/Settings.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    // Builds a cookie that differs from the others only by name and domain, which is all these
    // tests compare. The expiry one hour ahead makes it a persistent cookie rather than a session
    // one.
    platform::HTTPCookie cookie(std::string name, std::string domain)
    {
        return *platform::HTTPCookie::create({ { platform::kHTTPCookieName, std::move(name) },
            { platform::kHTTPCookieValue, "v" }, { platform::kHTTPCookieDomain, std::move(domain) },
            { platform::kHTTPCookiePath, "/" },
            { platform::kHTTPCookieExpires, platform::Date::now().addingTimeInterval(3600) } });
    }

    class LoadingWiringTest : public AppWiringTest {
    protected:
        // Runs before the base fixture's destructor, so the shared per-user stores are dropped
        // while what the base class set up still exists, and the next test starts without them.
        ~LoadingWiringTest() override { LoadingStores::shared().reset(); }

        static WebStorage& storage(User& user) { return LoadingStores::shared().webStorage(user); }
        static std::vector<std::string> cookieNames(User& user)
        {
            // Collects the names through a callback that writes into this local vector, so the
            // wait below must come before the return: a callback arriving later would write to a
            // dead vector. The tests call this only for users who are logged in at that moment.
            std::vector<std::string> names;
            storage(user).dataStore()->httpCookieStore().getAllCookies([&](auto all) {
                for (auto& entry : all)
                    names.push_back(entry.name());
            });
            settle();
            // Sorted so that a comparison doesn't depend on the order in which the store hands its
            // cookies out.
            std::ranges::sort(names);
            return names;
        }
        static void setCookies(User& user, std::initializer_list<platform::HTTPCookie> cookies)
        {
            // The writes are started together and waited for once, so a read or a switch to
            // private mode straight after this helper meets all of them.
            for (auto& entry : cookies)
                storage(user).dataStore()->httpCookieStore().setCookie(entry);
            settle();
        }
    };

    // Answers a load's password challenge as the person would: with the typed credential when
    // there is one, else without; and notes what the storage proposed.
    class PasswordAnswers final : public platform::URLSessionDelegate {
    public:
        std::optional<platform::URLCredential> typed;
        // One entry for each challenge, in order of arrival, and empty where the storage had
        // nothing to propose. It grows across loads, since the fixture uses one delegate for all
        // of them; a test that wants only the next load's entries clears it first.
        std::vector<std::optional<platform::URLCredential>> proposed;
        void taskDidReceiveChallenge(platform::URLSession&, platform::URLSessionTask&,
            const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion) override
        {
            // Noted before any answer is given, so the entry is there whichever way the challenge
            // ends.
            proposed.push_back(challenge.proposedCredential());
            // The typed credential is offered only on the first attempt. Without the failure
            // count, a wrong password would be sent again after each refusal.
            if (typed && challenge.previousFailureCount() == 0)
                return completion(platform::AuthChallengeDisposition::UseCredential, typed);
            // Default handling with no credential lets the refused response through, which is why
            // a load without a typed password ends with status 401.
            completion(platform::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        }
    };

    class SharedCredentialsTest : public LoadingWiringTest {
    protected:
        SharedCredentialsTest()
        {
            // "ann:a-secret"
            m_server.server().Get("/", [](const httplib::Request& request, httplib::Response& response) {
                if (request.get_header_value("Authorization") == "Basic YW5uOmEtc2VjcmV0")
                    return response.set_content("members", "text/plain");
                // The status and the header together make the client raise a password challenge.
                // The realm "Members" is part of the protection space, so the tests that store a
                // credential by hand have to name the same realm.
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"Members\"");
            });
            m_server.start();
        }
        // The shared storage is one object for the whole process and the tests put permanent
        // credentials in it. They are removed here so that the next test doesn't find them.
        ~SharedCredentialsTest() override { removeAllStoredCredentials(shared()); }

        static platform::URLCredentialStorage& shared() { return *platform::URLCredentialStorage::shared(); }
        // The names and passwords the shared storage holds.
        static std::vector<std::string> storedPasswords()
        {
            // Flattens the credentials of every protection space into "name:password" strings,
            // with an empty string for a missing half. Host and realm are dropped, so equality
            // with a one-element list also shows that no other space holds anything.
            std::vector<std::string> found;
            for (auto& [space, credentials] : shared().allCredentials()) {
                for (auto& credential : credentials)
                    found.push_back(credential.user().value_or("") + ":" + credential.password().value_or(""));
            }
            return found;
        }
        static platform::Value passwordList(const User& user)
        {
            // Gives a null value both when the keychain has no data for the user and when the data
            // has no password list. The tests read null as "nothing was written for this user".
            auto data = Keychain::shared().userData(user.id());
            auto* list = data ? platform::find(*data, kHTTPAuthKey) : nullptr;
            return list ? *list : platform::Value();
        }
        // A load of the members' page in a session over the shared storage; its status code.
        int load(std::optional<platform::URLCredential> typed)
        {
            m_answers->typed = std::move(typed);
            // A new session for each load, so that a password can reach a later load only through
            // the shared storage or the typed argument, not through what an earlier session
            // remembered.
            auto session = platform::URLSession::create(platform::URLSessionConfiguration::defaultConfiguration(), m_answers);
            int status = 0;
            bool done = false;
            session
                ->dataTask(platform::URLRequest(*platform::URL::create(m_server.url("/"))),
                    [&](auto, std::shared_ptr<const platform::URLResponse> response, auto) {
                        auto* http = response ? response->httpResponse() : nullptr;
                        // Without an HTTP response the status is -1, which keeps a failed load
                        // apart from a 401 and from the starting 0 of a load that never completed.
                        status = http ? http->statusCode() : -1;
                        done = true;
                    })
                ->resume();
            // The completion handler writes to this function's locals by reference, so the
            // function has to wait for it before it returns.
            EXPECT_TRUE(runUntil([&] { return done; }));
            session->invalidateAndCancel();
            return status;
        }

        TestHTTPServer m_server;
        std::shared_ptr<PasswordAnswers> m_answers = std::make_shared<PasswordAnswers>();
    };

    // Follows one password through Ann's login, her logout, Bob's session and Ann's return.
    // Between her sessions it must exist only in her own keychain list, and the shared storage
    // must hold it again once she is back.
    TEST_F(SharedCredentialsTest, AnotherUserNeverReceivesTheLeavingUsersPasswordsAndTheyComeBackWithTheirUser)
    {
        auto& ann = addCustomUser("Ann");
        auto& bob = addCustomUser("Bob");
        ann.loginExclusively("S1");
        settle();
        // Permanent persistence is what lets the accepted credential enter the shared storage; the
        // next line depends on it.
        EXPECT_EQ(load(platform::URLCredential("ann", "a-secret", platform::URLCredentialPersistence::Permanent)), 200);
        ASSERT_EQ(storedPasswords(), std::vector<std::string> { "ann:a-secret" });

        ann.logout(std::nullopt);
        settle();
        auto annsList = passwordList(ann);
        auto* list = annsList.array();
        ASSERT_TRUE(list);
        // The list has one entry per host here, each with its own array of credentials, so Ann's
        // single password is found at entry 0, credential 0.
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0]["host"], platform::Value("127.0.0.1"));
        EXPECT_EQ((*list)[0]["credentials"][0]["password"], platform::Value("a-secret"));

        bob.loginExclusively("S2");
        settle();
        EXPECT_TRUE(storedPasswords().empty());
        // Ann's load left its entry in the list. Without clearing it, the check of the first
        // proposal below would look at her challenge instead of Bob's.
        m_answers->proposed.clear();
        EXPECT_EQ(load(std::nullopt), 401);
        ASSERT_FALSE(m_answers->proposed.empty());
        // The challenge did arrive, as the line before makes sure, but the storage had no
        // credential to propose for it.
        EXPECT_FALSE(m_answers->proposed.front());
        // Bob's logout writes no list of Ann's passwords for him; Ann's stays as it was.
        bob.logout(std::nullopt);
        settle();
        EXPECT_TRUE(passwordList(bob).isNull());
        EXPECT_EQ(passwordList(ann).array()->size(), 1u);

        ann.loginExclusively("S1");
        settle();
        EXPECT_EQ(storedPasswords(), std::vector<std::string> { "ann:a-secret" });
        // Ann's password is back in the storage, yet no credential was typed, so the delegate
        // answers with default handling and the server's 401 stands.
        EXPECT_EQ(load(std::nullopt), 401) << "a stored password is no default: the person is asked";
    }

    // The shared storage belongs to the user who logged in last. A logout by someone else must
    // neither save its contents under the leaving user nor empty it.
    TEST_F(SharedCredentialsTest, ALogoutWhileAnotherUserHoldsTheStorageKeepsTheLeavingUsersList)
    {
        auto& ann = addCustomUser("Ann");
        auto& bob = addCustomUser("Bob");
        ann.loginExclusively("S1");
        settle();
        // The status is not checked, because this load serves only to put a password of Ann's into
        // the storage before Bob takes it over.
        load(platform::URLCredential("ann", "a-secret", platform::URLCredentialPersistence::Permanent));
        // Bob logs in beside Ann: the storage is his now, and Ann's logout must not take his passwords.
        bob.loginExclusively("S2");
        settle();
        shared().setCredential(platform::URLCredential("bob", "b-secret", platform::URLCredentialPersistence::Permanent),
            platform::URLProtectionSpace("127.0.0.1", m_server.port(), "http", "Members", platform::kURLAuthenticationMethodHTTPBasic));
        ann.logout(std::nullopt);
        settle();
        // Still null: had the logout saved whatever the storage held, Bob's password would now be
        // in Ann's list.
        EXPECT_TRUE(passwordList(ann).isNull());
        EXPECT_EQ(storedPasswords(), std::vector<std::string> { "bob:b-secret" });
    }

    TEST_F(SharedCredentialsTest, PrivateBrowsingRemovesTheSharedPasswordsOnlyWhileOneUserIsLoggedIn)
    {
        // The administrator without a password is logged in for every window.
        auto& admin = manager().adminUser();
        auto& bob = addCustomUser("Bob");
        bob.loginExclusively("S2");
        settle();
        // The case rests on two users being logged in at once. The administrator counts without a
        // login call, so Bob's login brings the number to two.
        ASSERT_EQ(manager().loggedInUsers().size(), 2u);
        // Has to be on before private mode starts, since it is the setting under test that asks
        // for the removal.
        admin.settings().setValue(true, "privateModeClearHTTPAuth");
        shared().setCredential(platform::URLCredential("bob", "b-secret", platform::URLCredentialPersistence::Permanent),
            platform::URLProtectionSpace("127.0.0.1", m_server.port(), "http", "Members", platform::kURLAuthenticationMethodHTTPBasic));
        admin.settings().setPrivateMode(true);
        settle();
        EXPECT_EQ(storedPasswords(), std::vector<std::string> { "bob:b-secret" }) << "Bob is logged in too";

        bob.logout(std::nullopt);
        settle();
        admin.settings().setPrivateMode(false);
        settle();
        EXPECT_TRUE(storedPasswords().empty());
    }

    TEST_F(LoadingWiringTest, EachLoggedInUserBrowsesInAStoreOfItsOwnUntilLogout)
    {
        auto& ann = addCustomUser("Ann");
        auto& bob = addCustomUser("Bob");
        ann.loginExclusively("S1");
        bob.loginExclusively("S2");
        settle();
        ASSERT_TRUE(storage(ann).isAttached());
        ASSERT_TRUE(storage(bob).isAttached());
        // The store's identifier is the lowercase form of the user's UUID, and the store's folder
        // carries the same name, which the check on Bob's folder further down relies on.
        EXPECT_EQ(storage(ann).dataStore()->identifier(), platform::asciiLowercased(storage(ann).uuid()));
        EXPECT_NE(storage(ann).uuid(), storage(bob).uuid());
        setCookies(ann, { cookie("session", "ann.example") });
        EXPECT_EQ(cookieNames(ann), std::vector<std::string> { "session" });
        // Ann's cookie was set while both users were logged in, so an empty list here shows that
        // their stores are separate and not merely used one after the other.
        EXPECT_TRUE(cookieNames(bob).empty());

        ann.logout(std::nullopt);
        settle();
        EXPECT_FALSE(storage(ann).isAttached());
        // Logging in again finds the cookies where they were.
        ann.loginExclusively("S1");
        settle();
        EXPECT_EQ(cookieNames(ann), std::vector<std::string> { "session" });

        // A deleted user's store goes with it, and nothing of its website data is written again.
        auto bobFolder = *bob.folder();
        // Taken with the folder above while Bob still exists. After the removal the checks use
        // only these copies and no longer touch his object.
        auto bobStore = platform::asciiLowercased(storage(bob).uuid());
        // Makes sure the store is on disk first; otherwise its absence after the removal would
        // prove nothing.
        ASSERT_TRUE(std::filesystem::exists(platform::WebsiteDataStore::storesFolder() / bobStore));
        // Users are addressed by position: Ann was added first and has 0, Bob has 1.
        manager().removeUser(1);
        settle();
        EXPECT_FALSE(std::filesystem::exists(bobFolder / "webstorage"));
        EXPECT_FALSE(std::filesystem::exists(platform::WebsiteDataStore::storesFolder() / bobStore));
    }

    TEST_F(LoadingWiringTest, PrivateModeKeepsTheCookiesAsideAndBringsThemBack)
    {
        auto& ann = addCustomUser();
        ann.loginExclusively("S1");
        settle();
        setCookies(ann, { cookie("a", "one.example"), cookie("b", "two.example") });
        // Must be set before private mode starts, because the switch itself is what moves the
        // cookies out of the store.
        ann.settings().setValue(true, "privateModeClearCookies");

        ann.settings().setPrivateMode(true);
        settle();
        auto snapshot = storage(ann).cookieFile(true);
        ASSERT_TRUE(std::filesystem::exists(snapshot));
        // The word struct is needed here, since stat is also the name of the function called on
        // the next line.
        struct stat info { };
        ASSERT_EQ(::stat(snapshot.c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permissions. Octal 0600 means read and
        // write for the owner and nothing for group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "session tokens are for the owner's eyes only";
        EXPECT_TRUE(cookieNames(ann).empty());

        // A cookie made during private mode. It must be gone afterwards, so the list below has to
        // be exactly "a" and "b", not those two plus "private".
        setCookies(ann, { cookie("private", "three.example") });
        ann.settings().setPrivateMode(false);
        settle();
        EXPECT_EQ(cookieNames(ann), (std::vector<std::string> { "a", "b" }));
        // The snapshot is removed once its cookies are back, so no second copy of them stays on
        // disk.
        EXPECT_FALSE(std::filesystem::exists(snapshot));
    }

    TEST_F(LoadingWiringTest, SettingsCountAndClearTheUsersWebsiteData)
    {
        auto& ann = addCustomUser();
        auto& settings = ann.settings();
        ann.loginExclusively("S1");
        settle();
        setCookies(ann, { cookie("a", "one.example"), cookie("b", "two.example") });
        // The row texts come from counts gathered beforehand, so they are refreshed and waited for
        // before being read. Two cookies on two hosts give "(2)".
        storage(ann).updateDataCounts();
        settle();
        EXPECT_EQ(settings.clearDataItems("Cookies"), "(2)");
        EXPECT_EQ(settings.clearDataItems("clearLocalStorages"), "(0)");

        bool cleared = false;
        settings.performAction("clearCookies", [&](bool done) { cleared = done; });
        settle();
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(cookieNames(ann).empty());
        // No refresh is asked for here: the clearing action has to bring the count up to date by
        // itself.
        EXPECT_EQ(settings.clearDataItems("Cookies"), "(0)");
    }

    TEST_F(LoadingWiringTest, BrowserIdentityAndCertificateRowsReadTheUsersOwnLists)
    {
        auto& ann = addCustomUser();
        auto& settings = ann.settings();
        auto& identities = LoadingStores::shared().browserId(ann);
        // The setting holds a position in the list of identities, while the manager keeps an
        // identifier string, so the two are compared through indexOfBrowserId.
        EXPECT_EQ(settings.valueForKey("standardBrowserId"),
            platform::Value(identities.indexOfBrowserId(identities.defaultBrowserId())));

        settings.setValue(5, "standardBrowserId");
        EXPECT_EQ(identities.defaultBrowserId(), "5");
        EXPECT_EQ(settings.clearDataItems("BrowserId"), identities.userAgent("5").title);

        // Compares addresses, not contents: the settings must work on the same list object as the
        // loading code, since a copy would miss the identity added next.
        EXPECT_EQ(ann.collection(UserStore::customBrowserIds), &identities.custom());
        identities.custom().addBrowserId("OWN", "Mine", "Mozilla/5.0");
        EXPECT_EQ(settings.clearDataItems("CustomBrowserIds"), "(1)");
        // Custom identities follow the separator, so the first one is at the separator's position
        // plus one. Choosing that position must yield the identifier "OWN".
        settings.setValue(BrowserIdManager::kSeparatorPosition + 1, "standardBrowserId");
        EXPECT_EQ(identities.defaultBrowserId(), "OWN");
        EXPECT_EQ(settings.clearDataItems("BrowserId"), "Mine");

        EXPECT_EQ(ann.collection(UserStore::certificates), &LoadingStores::shared().certificates(ann));
        EXPECT_EQ(settings.clearDataItems("Certificates"), "(0)");
    }

    // A certificate imported, a browser identity made and a site given one a moment before the
    // browser quits are written by the quit, not left to their save timers, which never come: the
    // next start has them.
    TEST_F(LoadingWiringTest, TheQuitWritesTheCertificatesAndBrowserIdentitiesAddedJustBefore)
    {
        auto& ann = addCustomUser();
        auto annID = ann.id();
        ASSERT_TRUE(LoadingStores::shared().certificates(ann).importCertificate(platform::Data { 1, 2, 3 }, "work.p12"));
        auto& identities = LoadingStores::shared().browserId(ann);
        identities.custom().addBrowserId("OWN", "Mine", "Mozilla/5.0");
        identities.siteSpecific().addSiteRule("OWN", "*://own.example/*");
        // Shows that the import is still waiting for its save timer. If it were already written,
        // the test would pass without the quit saving anything.
        ASSERT_TRUE(LoadingStores::shared().certificates(ann).hasPendingSave());

        // A temporary delegate with no pane factory is enough, as only its termination step is run
        // and no window is opened.
        AppDelegate({ .paneFactory = {} }).willTerminate(platform::Application::shared());

        // A new process on the same data.
        LoadingStores::shared().reset();
        // From here the earlier references to the user and her stores must not be used. That is
        // why her id was copied at the start and everything is looked up again below.
        UserManager::resetShared();
        auto* again = manager().user(annID);
        ASSERT_TRUE(again);
        auto& certificates = LoadingStores::shared().certificates(*again);
        ASSERT_EQ(certificates.count(), 1);
        // The certificate was imported as "work.p12"; its name is the file name without the
        // extension.
        EXPECT_EQ((*certificates.item(0))["name"], platform::Value("work"));
        auto& identitiesAgain = LoadingStores::shared().browserId(*again);
        EXPECT_EQ(identitiesAgain.indexOfBrowserId("OWN"), BrowserIdManager::kSeparatorPosition + 1);
        EXPECT_EQ(identitiesAgain.siteSpecific().count(), 1);
    }

    TEST_F(LoadingWiringTest, TheGuestsSavedDefaultsHoldItsBrowserIdentities)
    {
        auto& guest = manager().guestUser();
        // The guest's settings start it from its saved defaults, so they come first.
        auto& settings = guest.settings();
        auto& identities = LoadingStores::shared().browserId(guest);
        identities.custom().addBrowserId("OWN", "Mine", "Mozilla/5.0");
        settings.saveAsDefaults();

        // Empties the live list, so that the identity counted below can only have come from the
        // saved defaults. The same list object is read again after the restore.
        identities.custom().removeAllItems();
        settings.restoreGuestDefaults();
        EXPECT_EQ(identities.custom().count(), 1);
        EXPECT_EQ(identities.indexOfBrowserId("OWN"), BrowserIdManager::kSeparatorPosition + 1);
    }

    // Starts one transfer of each kind the browser makes on its own and reads the User-Agent
    // header the server received. Each transfer has its own path, which is how the requests are
    // told apart.
    TEST_F(LoadingWiringTest, TheBrowsersOwnTransfersSendTheCurrentUsersBrowserIdentity)
    {
        DownloadTestServer server;
        auto& ann = addCustomUser();
        ann.loginExclusively("W");
        auto& identities = LoadingStores::shared().browserId(ann);
        identities.custom().addBrowserId("OWN", "Mine", "AnnAgent/1.0");
        ann.settings().setValue(BrowserIdManager::kSeparatorPosition + 1, "standardBrowserId");
        ASSERT_EQ(identities.defaultBrowserId(), "OWN");
        auto address = [&](std::string path) { return *platform::URL::create(server.url(path)); };
        auto agentOf = [&](std::string_view path) -> std::optional<std::string> {
            for (auto& request : server.requests()) {
                if (request.target.starts_with(path))
                    return request.userAgent.value_or("<none>");
            }
            return std::nullopt;
        };
        auto arrived = [&](std::string_view path) { return runUntil([&] { return agentOf(path).has_value(); }); };

        // A filter list subscription.
        TabServices::current().downloadFilterList(ann, address("/bytes/64/list.txt"), "List", nullptr, [](bool) { });
        // A download that stopped and goes on where it stopped.
        auto& downloads = BackgroundDownloadSession::shared();
        auto first = downloads.makeDownloadTask(address("/bytes/200000/resumed.bin?hold=1000"), std::nullopt, {});
        // Cancelling needs something to resume from, so the test waits until at least 1000 of the
        // 200000 bytes have arrived.
        ASSERT_TRUE(runUntil([&] { return first->countOfBytesReceived() >= 1000; }));
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // data. With a single optional, a cancel that yields no data would look like a callback
        // still to come.
        std::optional<std::optional<platform::Data>> resumeData;
        first->cancelByProducingResumeData([&](std::optional<platform::Data> data) { resumeData = std::move(data); });
        server.release();
        ASSERT_TRUE(runUntil([&] { return resumeData.has_value(); }));
        ASSERT_TRUE(*resumeData);
        auto resumed = downloads.makeDownloadTask(**resumeData, {});
        // The list's request may reach the server after the resumed one: each session sends from a thread of its own.
        ASSERT_TRUE(runUntil([&] {
            // Both requests of this download have the same path; only the resumed one carries a
            // Range header, so that header is what the wait looks for.
            return std::ranges::any_of(server.requests(),
                [](const auto& request) { return request.target.starts_with("/bytes/200000/") && request.range; });
        }));
        // A start-page tile's icon, and a module a tab installs.
        ann.quickstarter().fetchFavicon(address("/bytes/32/favicon.ico"), "tile");
        auto tab = BrowserTabView::create(&ann, {}, {});
        fetchURL(address("/bytes/16/module.js"), {}, std::nullopt, [](auto) { }, tab->urlSession());

        for (auto path : { "/bytes/64/list.txt", "/bytes/32/favicon.ico", "/bytes/16/module.js" }) {
            ASSERT_TRUE(arrived(path)) << path;
            EXPECT_EQ(agentOf(path), "AnnAgent/1.0") << path;
        }
        auto requests = server.requests();
        std::vector<std::string> downloadAgents;
        for (auto& request : requests) {
            if (request.target.starts_with("/bytes/200000/"))
                downloadAgents.push_back(request.userAgent.value_or("<none>"));
        }
        // The exact list also fixes the number of requests: one for the start and one for the
        // resumption, both with Ann's identity.
        EXPECT_EQ(downloadAgents, (std::vector<std::string> { "AnnAgent/1.0", "AnnAgent/1.0" })) << "first and resumed";

        // The identity that leaves pages the engine's own string sends that string.
        ann.settings().setValue(0, "standardBrowserId");
        ASSERT_EQ(identities.userAgent(identities.defaultBrowserId()).userAgent, std::nullopt);
        // Uses 65 instead of 64 in the path because agentOf returns the first match, and the
        // earlier subscription's request is still in the server's record.
        TabServices::current().downloadFilterList(ann, address("/bytes/65/list.txt"), "List", nullptr, [](bool) { });
        ASSERT_TRUE(arrived("/bytes/65/"));
        EXPECT_EQ(agentOf("/bytes/65/"), platform::WebEngine::defaultEngine()->userAgent());
        // Stops the resumed download and lets the cancellation finish before the server and the
        // objects captured here go out of scope.
        resumed->cancel();
        settle();
    }

} // namespace

} // namespace vu::test
