/*
 * Runs CloudContainer's static file operations and the folder-watching CloudContainerQuery against
 * real files in a temporary folder. The base fixture gives each test a fresh root, a "Sync" folder
 * and a manual clock; the derived one adds a query on that folder and a recorder of its
 * notifications. Query tests change files, advance the clock, let the work settle, then compare
 * the recorded names with the results. The batching is thus tested without waiting in real time.
 */
#include "platform/services/CloudContainer.h"
#include "platform/services/CloudContainerQuery.h"

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "support/Bytes.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace platform {

namespace {

    using namespace std::chrono_literals;
    using vu::test::TemporaryFolder;

    using vu::test::settle;

    using vu::test::bytes;

    class CloudContainerTest : public ::testing::Test {
    protected:
        // The members are built before this body runs, so the temporary root already exists when
        // it becomes the app container's root.
        CloudContainerTest()
        {
            AppContainer::setRoot(m_root.path());
            std::filesystem::create_directories(m_folder);
        }
        // Both settings are made through static calls and would carry over into the next test.
        // They are cleared here, before the members go and the temporary folder with them.
        ~CloudContainerTest() override
        {
            CloudContainer::setSyncFolder(std::nullopt);
            AppContainer::setRoot({});
        }

        // Directory iteration has no defined order, so the names are sorted to compare with a
        // fixed list. Hidden and temporary files are listed too, which lets a test notice
        // leftovers.
        std::vector<std::string> fileNames() const
        {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(m_folder))
                names.push_back(entry.path().filename().string());
            std::ranges::sort(names);
            return names;
        }

        TemporaryFolder m_root;
        // Built from m_root, so it must stay declared after it.
        std::filesystem::path m_folder { m_root / "Sync" };
        // Sits in the base fixture, so it exists before the derived fixture's query and outlives
        // it.
        ManualClock m_clock;
    };

    TEST_F(CloudContainerTest, HasNoContainerUntilAnExistingFolderIsChosen)
    {
        int identityChanges = 0;
        auto token = NotificationCenter::defaultCenter().addObserver(
            std::string(CloudContainer::kIdentityDidChangeNotification),
            [&](const Notification&) { ++identityChanges; });

        EXPECT_FALSE(CloudContainer::hasIdentity());
        EXPECT_FALSE(CloudContainer::containerURL());

        // Identity follows the choice alone, while the container also needs the folder to exist.
        // The count goes to 1 here, to 2 for the real folder, stays at 2 for the repeat and
        // reaches 3 when the choice is cleared.
        CloudContainer::setSyncFolder(m_root / "Missing");
        EXPECT_TRUE(CloudContainer::hasIdentity());
        EXPECT_FALSE(CloudContainer::containerURL()) << "a chosen folder that does not exist is no container";

        CloudContainer::setSyncFolder(m_folder);
        CloudContainer::setSyncFolder(m_folder);
        EXPECT_EQ(CloudContainer::containerURL(), m_folder);
        EXPECT_EQ(identityChanges, 2) << "choosing the same folder again is no identity change";

        CloudContainer::setSyncFolder(std::nullopt);
        EXPECT_FALSE(CloudContainer::hasIdentity());
        EXPECT_EQ(identityChanges, 3);
    }

    TEST_F(CloudContainerTest, WritesAtomicallyAndStampsTheGivenDate)
    {
        auto file = m_folder / "Notes.plist";
        auto stamp = Date::fromTimeIntervalSinceReferenceDate(700000000.25);
        ASSERT_TRUE(CloudContainer::writeItem(file, bytes("one"), stamp));
        // Overwrites the first item with a stamp 30 s later, so a date left over from the first
        // write would show a difference of 0 instead of 30.
        ASSERT_TRUE(CloudContainer::writeItem(file, bytes("two"), stamp.addingTimeInterval(30)));

        EXPECT_EQ(CloudContainer::readItem(file), bytes("two"));
        auto date = CloudContainer::modificationDate(file);
        ASSERT_TRUE(date);
        EXPECT_NEAR(date->timeIntervalSince(stamp), 30.0, 1e-3);
        EXPECT_EQ(fileNames(), std::vector<std::string> { "Notes.plist" }) << "no temporary file is left behind";
    }

    TEST_F(CloudContainerTest, ReportsMissingItemsAndNeverMovesOntoAnExistingOne)
    {
        auto missing = m_folder / "Missing.plist";
        EXPECT_FALSE(CloudContainer::readItem(missing));
        EXPECT_FALSE(CloudContainer::modificationDate(missing));
        EXPECT_FALSE(CloudContainer::removeItem(missing));

        ASSERT_TRUE(CloudContainer::writeItem(m_folder / "A.plist", bytes("a"), Date::now()));
        ASSERT_TRUE(CloudContainer::writeItem(m_folder / "B.plist", bytes("b"), Date::now()));
        // The refused move must leave both files alone: B keeps its content, and A is still there
        // for the move to C below.
        EXPECT_FALSE(CloudContainer::moveItem(m_folder / "A.plist", m_folder / "B.plist"));
        EXPECT_EQ(CloudContainer::readItem(m_folder / "B.plist"), bytes("b"));

        ASSERT_TRUE(CloudContainer::moveItem(m_folder / "A.plist", m_folder / "C.plist"));
        ASSERT_TRUE(CloudContainer::removeItem(m_folder / "B.plist"));
        EXPECT_EQ(fileNames(), std::vector<std::string> { "C.plist" });
    }

    // Records the query's reports in order.
    class QueryReports {
    public:
        // The observers are bound to this one query as sender. Their blocks capture this, so the
        // recorder must stay at the address where it was built.
        explicit QueryReports(const CloudContainerQuery& query)
        {
            for (auto name :
                { CloudContainerQuery::kDidFinishGatheringNotification, CloudContainerQuery::kDidUpdateNotification }) {
                m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(std::string(name), &query,
                    [this](const Notification& notification) { names.push_back(notification.name); }));
            }
        }

        std::vector<std::string> names;

    private:
        // Declared after names, so the tokens are destroyed before the list their blocks append
        // to.
        std::vector<std::unique_ptr<ObserverToken>> m_tokens;
    };

    class CloudContainerQueryTest : public CloudContainerTest {
    protected:
        // The query tests' timings are all reckoned against this 10 s interval.
        CloudContainerQueryTest() { m_query.setNotificationBatchingInterval(10.0); }

        // A failed ASSERT in a helper leaves only the helper: the test is marked failed but runs
        // on.
        void write(std::string_view name, std::string_view text, Date date = Date::now())
        {
            ASSERT_TRUE(CloudContainer::writeItem(m_folder / std::string(name), bytes(text), date));
        }

        // Settling comes after the clock moves, so that work the new time makes due is finished
        // before the test looks.
        void advance(RunLoop::Duration duration)
        {
            m_clock.advance(duration);
            settle();
        }

        // Deliberately unsorted, unlike fileNames(): the expectations also check the order in
        // which the query hands out its results.
        std::vector<std::string> resultNames() const
        {
            std::vector<std::string> names;
            for (const auto& item : m_query.results())
                names.push_back(item.url.filename().string());
            return names;
        }

        CloudContainerQuery m_query { m_folder };
        // Takes the address of m_query to filter by sender, so it must be declared after it.
        QueryReports m_reports { m_query };
    };

    TEST_F(CloudContainerQueryTest, GathersTheItemsWithTheDatesTheyCarry)
    {
        auto stamp = Date::fromTimeIntervalSinceReferenceDate(600000000.0);
        write("B.plist", "b", stamp);
        write("A.plist", "a", stamp);
        // Neither this dot-named partial file nor the subfolder below may appear among the
        // results.
        ASSERT_TRUE(vu::test::writeFile(m_folder / ".A.plist.tmp-123", "partial"));
        std::filesystem::create_directories(m_folder / "Folder");

        m_query.startQuery();
        EXPECT_TRUE(m_query.results().empty()) << "nothing is known before the gathering reports";
        settle();

        EXPECT_EQ(m_reports.names,
            std::vector<std::string> { std::string(CloudContainerQuery::kDidFinishGatheringNotification) });
        EXPECT_EQ(resultNames(), (std::vector<std::string> { "A.plist", "B.plist" }));
        ASSERT_TRUE(m_query.results()[0].contentChangeDate);
        EXPECT_NEAR(m_query.results()[0].contentChangeDate->timeIntervalSince(stamp), 0.0, 1e-3);
    }

    TEST_F(CloudContainerQueryTest, ReportsABurstOfChangesOnceAtTheNextBatch)
    {
        m_query.startQuery();
        settle();
        // Drops the gathering report, so that the counts below cover updates only.
        m_reports.names.clear();

        write("A.plist", "a");
        advance(4s);
        write("B.plist", "b");
        write("A.plist", "a2");
        // The clock now stands at 4 + 5.9 = 9.9 s, just short of the batch; the next 0.1 s
        // completes the 10 s and brings one report for three writes.
        advance(5.9s);
        EXPECT_TRUE(m_reports.names.empty()) << "changes wait for the batch";

        advance(0.1s);
        EXPECT_EQ(
            m_reports.names, std::vector<std::string> { std::string(CloudContainerQuery::kDidUpdateNotification) });
        EXPECT_EQ(resultNames(), (std::vector<std::string> { "A.plist", "B.plist" }));

        advance(30s);
        EXPECT_EQ(m_reports.names.size(), 1u) << "a quiet folder reports nothing";

        // Deleted behind CloudContainer's back, so the query has to notice it from the folder
        // itself.
        std::filesystem::remove(m_folder / "A.plist");
        advance(10s);
        EXPECT_EQ(m_reports.names.size(), 2u);
        EXPECT_EQ(resultNames(), std::vector<std::string> { "B.plist" });
    }

    TEST_F(CloudContainerQueryTest, HoldsReportsWhileUpdatesAreDisabled)
    {
        m_query.startQuery();
        settle();
        m_reports.names.clear();

        m_query.disableUpdates();
        write("A.plist", "a");
        // Two whole intervals pass, so the silence comes from the disabled updates and not from a
        // batch still pending.
        advance(20s);
        EXPECT_TRUE(m_reports.names.empty());
        EXPECT_TRUE(m_query.results().empty());

        m_query.enableUpdates();
        // The file written while updates were disabled is not lost: it arrives in a single report
        // within one interval.
        advance(10s);
        EXPECT_EQ(m_reports.names.size(), 1u);
        EXPECT_EQ(resultNames(), std::vector<std::string> { "A.plist" });
    }

    TEST_F(CloudContainerQueryTest, StopsReportingWhenStoppedAndGathersAgainWhenRestarted)
    {
        m_query.startQuery();
        settle();
        m_query.stopQuery();
        // Stopping does not undo having started: both flags are true at once.
        EXPECT_TRUE(m_query.isStarted());
        EXPECT_TRUE(m_query.isStopped());

        write("A.plist", "a");
        advance(20s);
        // The one report is the first gathering's; the write after the stop adds none.
        EXPECT_EQ(m_reports.names.size(), 1u);

        m_query.startQuery();
        settle();
        EXPECT_EQ(m_reports.names.size(), 2u);
        // The file written while stopped is found by a new gathering, so it is told as a finished
        // gathering and not as an update.
        EXPECT_EQ(m_reports.names.back(), CloudContainerQuery::kDidFinishGatheringNotification);
        EXPECT_EQ(resultNames(), std::vector<std::string> { "A.plist" });
    }

} // namespace

} // namespace platform
