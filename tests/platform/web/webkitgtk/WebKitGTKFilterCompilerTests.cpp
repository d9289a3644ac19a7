#if VU_HAS_WEBKITGTK

// The filter compiler programs that compile content filters for the engine away from the main
// loop: what the browser and a program say to each other, the pieces the programs compile, and a
// program that ends before it answers.

#include "platform/foundation/LoadableModule.h"
#include "platform/web/webkitgtk/ContentFilterCompilerProtocol.h"
#include "platform/web/webkitgtk/FilterCompilerPool.h"
#include "platform/web/webkitgtk/filtercompiler/FilterCompiler.h"

#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using namespace platform::filtercompiler;
using vu::test::runUntil;
using vu::test::TemporaryFolder;

namespace {

// Set in a child forked by a test, which then exits through its exit handlers.
volatile std::sig_atomic_t s_isForkedChild = 0;

} // namespace

// The leak check of the address sanitizer's runtime asks this as the process exits. A child forked
// from a process with threads has none of them: the check cannot read their stacks, and would take
// what only they refer to for leaked ("False leaks are possible", it says). So it is off in such a
// child, and only there.
extern "C" int __lsan_is_turned_off()
{
    return s_isForkedChild;
}

namespace {

std::string request(std::uint64_t number, std::string_view folder, std::string_view name, std::string_view json)
{
    return requestHeader(number, folder, name, json.size()) + std::string(folder) + std::string(name) + std::string(json);
}

TEST(FilterCompilerProtocol, TakesWholeRequestsOneAfterTheOther)
{
    auto input = request(7, "/f", "list-1of2", "[1]") + request(8, "/f", "list-2of2", "[22]");
    auto first = takeRequest(input);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((**first).number, 7u);
    EXPECT_EQ((**first).folder, "/f");
    EXPECT_EQ((**first).name, "list-1of2");
    EXPECT_EQ((**first).json, "[1]");
    // The second arrives in two parts: nothing is taken before it is whole.
    auto second = input;
    input = second.substr(0, second.size() - 1);
    auto partial = takeRequest(input);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(*partial);
    input += second.back();
    auto whole = takeRequest(input);
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ((**whole).json, "[22]");
    EXPECT_TRUE(input.empty());
}

TEST(FilterCompilerProtocol, RefusesWhatIsNoRequest)
{
    struct Case {
        const char* what;
        std::string input;
    };
    std::vector<Case> cases {
        { "three numbers", "1 2 3\n" },
        { "a word", "1 2 x 3\n" },
        { "a negative size", "1 2 3 -4\n" },
        { "an empty name", "1 2 0 3\n" },
        { "a name with a slash", request(1, "/f", "a/b", "[1]") },
        { "a name that climbs", request(1, "/f", "..", "[1]") },
        { "a name too long", requestHeader(1, "/f", std::string(256, 'n'), 3) },
        { "JSON larger than it may be", requestHeader(1, "/f", "n", kMaximumJSONBytes + 1) },
        { "a line without its end", std::string(200, '1') },
    };
    for (auto& test : cases) {
        auto input = test.input;
        auto result = takeRequest(input);
        EXPECT_FALSE(result) << test.what;
    }
}

TEST(FilterCompilerProtocol, AnswersReadBackAsTheyWereWritten)
{
    for (auto& answer : { Answer { 3, std::nullopt }, Answer { 12, std::string("too complex") } }) {
        auto line = answerLine(answer);
        ASSERT_TRUE(line.ends_with('\n'));
        auto read = parseAnswer(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->number, answer.number);
        EXPECT_EQ(read->refusal, answer.refusal);
    }
    auto multiline = answerLine(Answer { 1, std::string("two\nlines") });
    EXPECT_EQ(multiline, "1 refused two lines\n") << "a reason stays on its line";
    for (auto* line : { "", "compiled", "x compiled", "4 done", "4" })
        EXPECT_FALSE(parseAnswer(line)) << line;
}

// The compiler's own work, run in the test's process: what the program does with its input.
class FilterCompilerRun {
public:
    FilterCompilerRun()
    {
        EXPECT_EQ(::pipe(m_input), 0);
        EXPECT_EQ(::pipe(m_output), 0);
    }
    ~FilterCompilerRun()
    {
        for (int descriptor : { m_input[0], m_input[1], m_output[0], m_output[1] }) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }

    // Sends the input, ends it (or closes the answers' end first), runs the compiler to its end and
    // gives its status and answers.
    std::pair<int, std::vector<std::string>> run(const std::string& input, bool isBrowserGone = false)
    {
        EXPECT_EQ(::write(m_input[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        closeEnd(m_input[1]);
        if (isBrowserGone)
            closeEnd(m_output[0]);
        // As the program does, an answer to a browser that is gone fails rather than signalling.
        auto previous = std::signal(SIGPIPE, SIG_IGN);
        FilterCompiler compiler(m_input[0], m_output[1]);
        int status = compiler.run();
        std::signal(SIGPIPE, previous);
        closeEnd(m_output[1]);
        std::string answers;
        char chunk[4096];
        for (ssize_t count; m_output[0] >= 0 && (count = ::read(m_output[0], chunk, sizeof chunk)) > 0;)
            answers.append(chunk, static_cast<std::size_t>(count));
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = answers.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(answers.substr(start, end - start));
        return { status, lines };
    }

private:
    static void closeEnd(int& descriptor) { ::close(std::exchange(descriptor, -1)); }

    int m_input[2] { -1, -1 };
    int m_output[2] { -1, -1 };
};

TEST(FilterCompiler, AnswersEachRequestOnceTheEngineStoredOrRefusedIt)
{
    TemporaryFolder folder;
    auto forms = (folder / "forms").string();
    auto good = R"([{"trigger":{"url-filter":"ad\\.png"},"action":{"type":"block"}}])";
    auto bad = R"([{"trigger":{"url-filter":"a|b"},"action":{"type":"block"}}])";
    auto [status, answers] = FilterCompilerRun().run(request(4, forms, "good", good) + request(5, forms, "bad", bad));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(answers.size(), 2u);
    std::map<std::uint64_t, std::optional<std::string>> byNumber;
    for (auto& line : answers) {
        auto answer = parseAnswer(line);
        ASSERT_TRUE(answer) << line;
        byNumber[answer->number] = answer->refusal;
    }
    EXPECT_EQ(byNumber.at(4), std::nullopt);
    ASSERT_TRUE(byNumber.at(5));
    EXPECT_FALSE(byNumber.at(5)->empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "forms" / "ContentRuleList-good"));
    EXPECT_FALSE(std::filesystem::exists(folder / "forms" / "ContentRuleList-bad"));
}

TEST(FilterCompiler, InputThatIsNoRequestEndsItWithAFailure)
{
    TemporaryFolder folder;
    auto forms = (folder / "forms").string();
    auto json = R"([{"trigger":{"url-filter":"a"},"action":{"type":"block"}}])";
    struct Case {
        const char* what;
        std::string input;
        std::size_t answers;
    };
    for (auto& test : { Case { "no request", "1 2 x 3\n", 0 },
             Case { "a request cut short", request(1, forms, "whole", json) + request(2, forms, "cut", json).substr(0, 20), 1 } }) {
        auto [status, answers] = FilterCompilerRun().run(test.input);
        EXPECT_EQ(status, 2) << test.what;
        EXPECT_EQ(answers.size(), test.answers) << test.what;
    }
    // Without the browser, the piece under way is still compiled before the compiler ends.
    auto [status, answers] = FilterCompilerRun().run(request(3, forms, "alone", json), true);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "forms" / "ContentRuleList-alone"));
}

// The pool with the program built beside the tests, as the browser finds it beside itself.
class FilterCompilerPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = FilterCompilerPool::findProgram(runningExecutable());
        ASSERT_TRUE(m_program) << "the filter compiler is built beside the tests";
    }
    void TearDown() override { FilterCompilerPool::shared().setProgram(m_program); }

    // Compiles the JSON under the name and waits for the answer.
    std::optional<std::string> compile(const std::string& name, std::string json)
    {
        std::optional<std::optional<std::string>> answer;
        FilterCompilerPool::shared().compile(m_folder / "forms", name, std::make_shared<const std::string>(std::move(json)),
            [&](std::optional<std::string> refusal) { answer = std::move(refusal); });
        EXPECT_TRUE(runUntil([&] { return answer.has_value(); }, 120)) << name;
        return answer.value_or(std::string("no answer"));
    }

    bool hasForm(const std::string& name) const { return std::filesystem::exists(m_folder / "forms" / ("ContentRuleList-" + name)); }

    std::optional<std::filesystem::path> m_program;
    TemporaryFolder m_folder;
};

TEST_F(FilterCompilerPoolTest, StoresTheEnginesFormOfEachPieceOrSaysWhyNot)
{
    EXPECT_EQ(compile("good", R"([{"trigger":{"url-filter":"ad\\.png"},"action":{"type":"block"}}])"), std::nullopt);
    EXPECT_TRUE(hasForm("good"));
    auto refusal = compile("bad", R"([{"trigger":{"url-filter":"a|b"},"action":{"type":"block"}}])");
    ASSERT_TRUE(refusal);
    EXPECT_FALSE(refusal->empty());
    EXPECT_FALSE(hasForm("bad"));
}

// A program that ends before it answers has its pieces given to the next one, once: a piece that
// ends a program twice fails instead of ending programs for ever.
TEST_F(FilterCompilerPoolTest, APieceWhoseProgramEndedGoesToAnotherOnce)
{
    auto once = m_folder / "ends-once.sh";
    ASSERT_TRUE(vu::test::writeFile(once, "#!/bin/sh\nif [ -e \"$0.ran\" ]; then exec '" + m_program->string()
            + "' \"$@\"; fi\ntouch \"$0.ran\"\nexit 1\n"));
    std::filesystem::permissions(once, std::filesystem::perms::owner_all);
    struct Case {
        std::filesystem::path program;
        bool isCompiled;
    };
    for (auto& test : { Case { once, true }, Case { "/bin/false", false } }) {
        FilterCompilerPool::shared().setProgram(test.program);
        auto name = test.program.filename().string();
        auto refusal = compile(name, R"([{"trigger":{"url-filter":"ad"},"action":{"type":"block"}}])");
        EXPECT_EQ(!refusal, test.isCompiled) << test.program << ": " << refusal.value_or("");
        EXPECT_EQ(hasForm(name), test.isCompiled) << test.program;
    }
    EXPECT_TRUE(std::filesystem::exists(m_folder / "ends-once.sh.ran"));
}

// A child forked while a program's thread waits for the next piece (GLib's bus watcher is one) and
// then exiting has none of the pool's threads and programs: it ends at once, without waiting for
// them or ending the parent's programs, which go on compiling.
TEST_F(FilterCompilerPoolTest, AChildForkedWhileProgramsWaitEndsWithoutThem)
{
    ASSERT_EQ(compile("before", R"([{"trigger":{"url-filter":"a"},"action":{"type":"block"}}])"), std::nullopt);
    pid_t child = ::fork();
    if (child == 0) {
        s_isForkedChild = 1;
        std::exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool hasEnded = runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60);
    if (!hasEnded) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(hasEnded) << "the child waited for its parent's threads";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(compile("after", R"([{"trigger":{"url-filter":"b"},"action":{"type":"block"}}])"), std::nullopt);
    EXPECT_TRUE(hasForm("after"));
}

// The pieces of a text that a newer one superseded are dropped while no program has taken them:
// their completions say so and nothing is compiled for them; those a program took are compiled.
TEST_F(FilterCompilerPoolTest, DroppedPiecesThatNoProgramTookAreNotCompiled)
{
    auto& pool = FilterCompilerPool::shared();
    auto batch = pool.newBatch();
    constexpr int kPieces = 24;
    std::vector<std::optional<std::optional<std::string>>> answers(kPieces);
    for (int index = 0; index < kPieces; ++index) {
        pool.compile(m_folder / "forms", fmt::format("piece{}", index),
            std::make_shared<const std::string>(fmt::format(R"([{{"trigger":{{"url-filter":"ad{}"}},"action":{{"type":"block"}}}}])", index)),
            [&answers, index](std::optional<std::string> refusal) { answers[index] = std::move(refusal); }, batch);
    }
    pool.dropWaiting(batch);
    ASSERT_TRUE(runUntil([&] { return std::ranges::all_of(answers, [](const auto& answer) { return answer.has_value(); }); }, 120));
    int dropped = 0;
    for (int index = 0; index < kPieces; ++index) {
        bool isDropped = *answers[index] == FilterCompilerPool::kDropped;
        dropped += isDropped;
        EXPECT_TRUE(isDropped || !*answers[index]) << index << ": " << answers[index]->value_or("");
        EXPECT_EQ(hasForm(fmt::format("piece{}", index)), !isDropped) << index;
    }
    EXPECT_GT(dropped, 0) << "no piece waited for a program";
}

// A program writes the engine's temporary files in a folder of its own inside the store's folder,
// which goes with it; one that an earlier run's program left (killed by a quit) goes when asked,
// and this run's stay.
TEST_F(FilterCompilerPoolTest, TheTemporaryFilesStayInTheStoresFolderUntilTheirProgramEnds)
{
    auto folders = [&] {
        std::set<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(m_folder / "forms")) {
            if (entry.path().filename().string().starts_with("Compiling-"))
                names.insert(entry.path().filename().string());
        }
        return names;
    };
    EXPECT_EQ(compile("first", R"([{"trigger":{"url-filter":"ad"},"action":{"type":"block"}}])"), std::nullopt);
    auto own = folders();
    ASSERT_LE(own.size(), 1u);
    std::filesystem::create_directories(m_folder / "forms" / "Compiling-1-2-3");
    ASSERT_TRUE(vu::test::writeFile(m_folder / "forms" / "Compiling-1-2-3" / "ContentRuleList-aBcDeF", "half a form"));
    FilterCompilerPool::removeStaleTemporaryFolders(m_folder / "forms");
    auto left = folders();
    EXPECT_FALSE(left.contains("Compiling-1-2-3"));
    EXPECT_TRUE(std::ranges::includes(own, left)) << "this run's program keeps its folder";
    EXPECT_TRUE(runUntil([&] { return folders().empty(); }, 60)) << "the program's folder goes with it";
}

} // namespace

#endif
