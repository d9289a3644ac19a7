#if VU_HAS_WEBKITGTK

// The filter compiler programs that compile content filters for the engine away from the main
// loop: what the browser and a program say to each other, the pieces the programs compile, and a
// program that ends before it answers.

#include "platform/foundation/LoadableModule.h"
#include "platform/web/webkitgtk/ContentFilterCompilerProtocol.h"
#include "platform/web/webkitgtk/FilterCompilerPool.h"

#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::filtercompiler;
using vu::test::runUntil;
using vu::test::TemporaryFolder;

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
