// The wildcard matcher over 10,000 site patterns against 1,000 real-looking URLs, beside glibc's
// fnmatch (FNM_CASEFOLD) on the same pairs. The patterns use stars only, where both agree, so
// the match counts must be equal; the goal is to be at least as fast as fnmatch.
#include "foundation/text/WildcardMatch.h"

#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::array kWords = { "news", "shop", "mail", "video", "cloud", "bank", "travel", "photo", "music", "games",
    "sport", "weather", "maps", "docs", "books", "health", "food", "auto", "home", "tech", "dev", "blog", "wiki",
    "forum", "store", "media", "social", "search", "learn", "jobs" };
constexpr std::array kTopLevelDomains = { "com", "org", "net", "de", "co.uk", "fr", "io", "info" };
constexpr std::array kSubdomains = { "www", "m", "en", "static", "cdn", "login", "api", "img" };
constexpr std::array kPathWords = { "article", "index.html", "watch", "products", "2024", "search", "user", "settings",
    "images", "en-us", "category", "page" };

struct Corpus {
    std::vector<std::string> urls;
    std::vector<std::string> patterns;
};

std::string domainFor(std::mt19937& random)
{
    // Taking the remainder of the raw generator output ties each choice to the seed alone, because
    // the sequence of mt19937 is fixed by the standard while that of the library's distributions
    // is not.
    auto pick = [&](const auto& list) { return std::string(list[random() % list.size()]); };
    // Two words are joined without a separator, so "news", "shop" and "co.uk" give
    // "newsshop.co.uk".
    return pick(kWords) + pick(kWords) + "." + pick(kTopLevelDomains);
}

// Deterministic: the same corpus every run, so figures compare.
const Corpus& corpus()
{
    // Built once, on the first call, and shared by both benchmarks, so their match counts refer to
    // the same pairs. Each benchmark calls this before its loop, which keeps the building out of
    // the measured time.
    static const Corpus built = [] {
        std::mt19937 random(20240501);
        auto pick = [&](const auto& list) { return std::string(list[random() % list.size()]); };
        std::vector<std::string> domains;
        for (int index = 0; index < 400; ++index)
            domains.push_back(domainFor(random));

        Corpus result;
        for (int index = 0; index < 1000; ++index) {
            std::string url = random() % 5 ? "https://" : "http://";
            url += (random() % 3 ? pick(kSubdomains) + "." : "") + domains[random() % domains.size()];
            int segments = 1 + static_cast<int>(random() % 4);
            for (int segment = 0; segment < segments; ++segment)
                url += "/" + pick(kPathWords);
            if (random() % 2)
                url += "?id=" + std::to_string(random() % 100000) + "&utm_source=" + pick(kWords);
            if (random() % 4 == 0)
                url[8] = static_cast<char>(std::toupper(url[8]));
            result.urls.push_back(std::move(url));
        }
        for (int index = 0; index < 10000; ++index) {
            // Half of the patterns name a domain the URLs use, so that matches and near misses occur.
            std::string domain = random() % 2 ? domains[random() % domains.size()] : domainFor(random);
            // Six equally likely draws for five shapes: the plain domain pattern takes two of
            // them, a third of the patterns.
            switch (random() % 6) {
            case 0:
            case 1:
                result.patterns.push_back("*://" + domain + "/*");
                break;
            case 2:
                result.patterns.push_back("*://*." + domain + "/*");
                break;
            case 3:
                result.patterns.push_back("*://" + pick(kSubdomains) + "." + domain + "/" + pick(kPathWords) + "*");
                break;
            case 4:
                // Without "://" or "/" to anchor them, the three stars leave a matcher the most
                // places to try.
                result.patterns.push_back("*" + domain + "*" + pick(kPathWords) + "*");
                break;
            default:
                result.patterns.push_back("https://*." + domain + "/*/" + pick(kPathWords));
                break;
            }
        }
        // This pattern and the next match every URL, so they alone add 2,000 to the count.
        result.patterns.push_back("*");
        result.patterns.push_back("*://*");
        return result;
    }();
    return built;
}

void WildcardMatchOverSitePatterns(benchmark::State& state)
{
    const auto& data = corpus();
    std::size_t matches = 0;
    for (auto _ : state) {
        // Starting again at zero makes the counter the result of one pass, whatever number of
        // iterations the library chooses.
        matches = 0;
        for (const auto& url : data.urls) {
            for (const auto& pattern : data.patterns)
                matches += vu::wildcardMatch(url, pattern);
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    // The value is the pairs of one pass, 1,000 times 10,002; the library multiplies it by the
    // iterations and divides by the time, so a pass of 50 ms shows about 200 million pairs a
    // second.
    state.counters["pairs/s"] = benchmark::Counter(
        static_cast<double>(data.urls.size() * data.patterns.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Without FNM_PATHNAME a star also runs across "/", as these patterns expect. fnmatch takes the
// pattern first and returns 0 for a match, hence the comparison before adding.
void FnmatchCaseFoldOverSitePatterns(benchmark::State& state)
{
    const auto& data = corpus();
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const auto& url : data.urls) {
            for (const auto& pattern : data.patterns)
                matches += fnmatch(pattern.c_str(), url.c_str(), FNM_CASEFOLD) == 0;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["pairs/s"] = benchmark::Counter(
        static_cast<double>(data.urls.size() * data.patterns.size()), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(WildcardMatchOverSitePatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(FnmatchCaseFoldOverSitePatterns)->Unit(benchmark::kMillisecond);
