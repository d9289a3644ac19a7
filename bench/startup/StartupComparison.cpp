// Starts the browser and a bare WebKitGTK window as whole processes, in paired turns on one
// loopback page with a fresh data folder each turn, and prints each figure's median with the
// median of the ratios browser / bare window, taken pair by pair so that a machine whose speed
// drifts during the run still compares like with like. The two programs take turns at going
// first, and the bare window draws with the renderer the browser chooses on the display.
//
//   bench_startup --browser <vureduvaraz> --bare <bench_bare_webkit_window> [--baseline <vureduvaraz>]
//                 [--turns N] [case ...]
//
// --baseline names another build of the browser (a copy of an earlier one), run in the same turns
// right after the browser, so that a change is measured before and after on one machine in one
// run; its figures are printed beside the others, with the ratio browser / baseline.
//
// The cases (all when none is named):
//   start    a first start with the page's URL, to the page's first painted frame
//   restart  a start whose one tab comes back from the last run (the bare window is given the URL
//            again, on the data folder of its own last run)
//   tentabs  ten tabs of the page named at start, to the last of them loaded
// The browser opens a URL handed over at launch 1.0 s after its window has a user, as every URL
// another program hands over waits: the times of start and tentabs hold that wait, which the bare
// window does not have. Their memory, and the restart's time, compare like with like.
//   restored the browser alone, restarted on a session of 1, 10, 40 and 100 stored tabs of which
//            one is shown: time to its first painted frame, and the process tree a few seconds
//            later, each against the session of one tab
//   keyring  the browser alone, a first start on a desktop whose keyring is locked and whose unlock
//            prompt is never answered, against one whose keyring is unlocked: both keyrings are the
//            same fake of the Secret Service, on a bus of their own, holding an item of an earlier
//            run of the data folder (only selected by name: not among the cases run by default)
//   filters  the browser alone, restarted on its tab with a list of a million rules taken in, once
//            imported from a file (its groups hold the rules in "filters.plist") and once subscribed
//            (its rules in rule files of their own), in turns of alternate order: time to the page's
//            painted frame, memory, and how long the browser takes to end at a termination signal,
//            sent after its settle time and, in runs of their own, as soon as the page is painted,
//            while the lists are still read for the procedural filters (only selected by name). The
//            first run after the list was taken in is ended by the signal while the engine compiles
//            its rule lists (kCompileTimeBeforeTheSignal after its start), and the run after it
//            shows how long the page then waits for the rest of them
//   quitcompile  the browser (and the baseline, in alternate order), each run on a copy of one data
//            folder whose subscribed list of a million rules was just taken in, ended by a termination
//            signal 3, 5, 8 and 13 s into its start, while the engine compiles the list's rule lists:
//            how long each takes to end; on the bus as it is, and with a settings portal that takes
//            its name and never answers, as a hung portal does (only selected by name)
// Memory is the proportional set size of the whole process tree, a second after the measured
// moment. The page itself reports its events to the server that serves it: the load event, and
// the second animation frame after it, which comes after the first frame that was painted. The
// server also notes when the page is asked for, so that each case's time splits into the part
// before the engine has the page, the part to its load event, and the part to its painted frame.
// The browser's data folder starts as a returning user's: the news sheet of a first start would
// cover the page.
//
// Both programs share a private session bus when none is given, as a desktop session has one.
// Both programs run with the engine's compositing as it comes, also under Xvfb:
//   xvfb-run -a bench_startup --browser ... --bare ...

#include "foundation/storage/StorageManager.h"
#include "models/filters/FilterManager.h"
#include "models/filters/LargeLists.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "support/FakeSecretService.h"
#include "users/AdminUser.h"
#include "users/UserManager.h"
#include "support/TemporaryFolder.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kEventTimeout = 90s;
constexpr auto kSettleTime = 1s;
constexpr auto kExitTimeout = 10s;
constexpr int kTenTabs = 10;
// Long enough for web processes that a restore would start to be running and counted.
constexpr auto kRestoredSettleTime = 5s;
constexpr int kRestoredSessions[] = { 1, 10, 40, 100 };

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Start-up page</title>
<style>body { font: 16px sans-serif; margin: 2em; } h1 { color: #246; }</style></head>
<body><h1>A page to start with</h1>
<p>Some text, a list and a link, as a small page has.</p>
<ul><li>One</li><li>Two</li><li>Three</li></ul><p><a href="/page?tab=99">Another page</a></p>
<script>
const tab = new URLSearchParams(location.search).get("tab") || "0";
const report = event => fetch(`/report?event=${event}&tab=${tab}&t=${Date.now()}`, { cache: "no-store" });
addEventListener("load", () => {
    report("loaded");
    requestAnimationFrame(() => requestAnimationFrame(() => report("painted")));
});
</script></body></html>
)";

// Serves the page on 127.0.0.1 and notes when each tab's events arrive, once each.
class PageServer {
public:
    PageServer()
    {
        m_server.Get("/page", [this](const httplib::Request& request, httplib::Response& response) {
            note("asked", request.get_param_value("tab"));
            response.set_header("Cache-Control", "no-store");
            response.set_content(kPage, "text/html; charset=utf-8");
        });
        m_server.Get("/report", [this](const httplib::Request& request, httplib::Response& response) {
            note(request.get_param_value("event"), request.get_param_value("tab"));
            response.set_header("Cache-Control", "no-store");
            response.set_content("", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (m_port > 0 && !m_server.is_running())
            std::this_thread::yield();
    }
    ~PageServer()
    {
        m_server.stop();
        m_thread.join();
    }

    bool isListening() const { return m_port > 0; }
    std::string pageURL(int tab) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/page?tab=" + std::to_string(tab); }

    void forgetEvents()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

    // When the event was first noted for any tab, if it was.
    std::optional<Clock::time_point> firstTime(const std::string& event)
    {
        std::lock_guard lock(m_mutex);
        std::optional<Clock::time_point> first;
        for (auto& [key, time] : m_events) {
            if (key.first == event && (!first || time < *first))
                first = time;
        }
        return first;
    }

    // When the count-th distinct tab reported the event, or nothing by the deadline.
    std::optional<Clock::time_point> waitFor(const std::string& event, int count, Clock::duration timeout = kEventTimeout)
    {
        std::unique_lock lock(m_mutex);
        auto reached = [&] {
            return std::ranges::count_if(m_events, [&](auto& entry) { return entry.first.first == event; }) >= count;
        };
        if (!m_changed.wait_for(lock, timeout, reached))
            return std::nullopt;
        std::vector<Clock::time_point> times;
        for (auto& [key, time] : m_events) {
            if (key.first == event)
                times.push_back(time);
        }
        std::ranges::sort(times);
        return times[count - 1];
    }

private:
    void note(const std::string& event, const std::string& tab)
    {
        std::lock_guard lock(m_mutex);
        m_events.try_emplace({ event, tab }, Clock::now());
        m_changed.notify_all();
    }

    httplib::Server m_server;
    int m_port { -1 };
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<std::string, std::string>, Clock::time_point> m_events;
};

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        auto name = entry.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, ::isdigit))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name in parentheses may hold spaces; the fields after it are plain.
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent)
            children.push_back(std::stoi(name));
    }
    return children;
}

std::vector<pid_t> processTree(pid_t root)
{
    std::vector<pid_t> tree { root };
    for (size_t index = 0; index < tree.size(); ++index) {
        for (auto child : childrenOf(tree[index]))
            tree.push_back(child);
    }
    return tree;
}

// Kibibytes of proportional set size of one process; 0 when it is gone.
long pssKiB(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:" && rollup >> value)
            return value;
        rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

struct TreeMemory {
    double pssMiB { 0 };
    double mainProcessPssMiB { 0 };
    int processes { 0 };
};

TreeMemory treeMemory(pid_t root)
{
    TreeMemory memory;
    for (auto pid : processTree(root)) {
        double pss = pssKiB(pid) / 1024.0;
        memory.pssMiB += pss;
        if (pid == root)
            memory.mainProcessPssMiB = pss;
        ++memory.processes;
    }
    return memory;
}

// A desktop session has a message bus. Without one (xvfb-run alone), GLib looks for a bus by
// spawning dbus-launch at every attempt to connect, a fork of the whole program each time that no
// desktop pays, and the browser connects more often than the bare window: both programs get a
// private session bus for the run instead, when the machine has the bus daemon.
// A desktop session also has its keyring unlocked at login; the browser keeps its secrets there.
// On a private bus the keyring would be started locked, and its prompt, which nobody answers
// under Xvfb, would hold the browser: the bus gets a keyring of its own, in a folder of the run,
// unlocked as a login unlocks it.
void quietenOutput()
{
    int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
}

// A session bus daemon of the run's own; its address, empty when it did not start.
std::string startBusDaemon(pid_t& pid)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {};
    pid = fork();
    if (pid == 0) {
        // The address comes on descriptor 3, which dup2 leaves open across exec.
        dup2(ends[1], 3);
        quietenOutput();
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(ends[1]);
    std::string address;
    char byte = 0;
    while (pid > 0 && ::read(ends[0], &byte, 1) == 1 && byte != '\n')
        address += byte;
    ::close(ends[0]);
    return address;
}

void endProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

class SessionBus {
public:
    SessionBus()
    {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            return;
        auto address = startBusDaemon(m_pid);
        if (address.empty()) {
            std::fprintf(stderr, "no session bus (dbus-daemon did not start): GLib will spawn dbus-launch\n");
            return;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        startKeyring();
    }

    ~SessionBus()
    {
        endProcess(m_keyringPid);
        endProcess(m_pid);
    }

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

private:

    // The keyring reads the login password on its input and says it runs on its output.
    void startKeyring()
    {
        int password[2], output[2];
        if (pipe2(password, O_CLOEXEC) != 0)
            return;
        if (pipe2(output, O_CLOEXEC) != 0) {
            ::close(password[0]);
            ::close(password[1]);
            return;
        }
        auto data = m_keyringFolder.path().string();
        m_keyringPid = fork();
        if (m_keyringPid == 0) {
            quietenOutput();
            dup2(password[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(password[0]);
        ::close(output[1]);
        constexpr std::string_view kPassword = "startup-bench";
        [[maybe_unused]] auto written = ::write(password[1], kPassword.data(), kPassword.size());
        ::close(password[1]);
        char byte = 0;
        bool said = false;
        while (m_keyringPid > 0 && ::read(output[0], &byte, 1) == 1) {
            said = true;
            if (byte == '\n')
                break;
        }
        ::close(output[0]);
        if (!said)
            std::fprintf(stderr, "no keyring (gnome-keyring-daemon did not start): the browser may wait for its prompt\n");
    }

    pid_t m_pid { -1 };
    pid_t m_keyringPid { -1 };
    vu::test::TemporaryFolder m_keyringFolder { "vu-startup-keyring" };
};

// One program run as a whole process in a process group of its own, its output in a log file.
class Process {
public:
    Process(std::vector<std::string> arguments, const std::filesystem::path& log)
    {
        // The toolkit's caches (fonts, media plug-ins) stay the user's own, warm for both programs:
        // only the programs' data folders start fresh.
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        auto argv = pointers(arguments);
        auto envp = pointers(environment);
        int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        started = Clock::now();
        m_pid = fork();
        if (m_pid == 0) {
            setpgid(0, 0);
            if (output >= 0) {
                dup2(output, STDOUT_FILENO);
                dup2(output, STDERR_FILENO);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (output >= 0)
            ::close(output);
    }

    ~Process() { end(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }

    // Asks the program to end as a person's session end would, and ends what is left of its tree;
    // how long it took the program to end, in milliseconds.
    double end()
    {
        if (m_pid <= 0)
            return 0;
        auto tree = processTree(m_pid);
        auto signalled = Clock::now();
        kill(m_pid, SIGTERM);
        auto deadline = Clock::now() + kExitTimeout;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(-m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        auto ended = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
        for (size_t index = 1; index < tree.size(); ++index)
            kill(tree[index], SIGKILL);
        m_pid = -1;
        return ended;
    }

    Clock::time_point started;

private:
    static std::vector<char*> pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> result;
        for (auto& string : strings)
            result.push_back(string.data());
        result.push_back(nullptr);
        return result;
    }

    pid_t m_pid { -1 };
};

struct Measure {
    double milliseconds { 0 };
    // When the program first asked the server for the page: the part of the time before the
    // engine has the page to lay out and paint.
    double askedMilliseconds { 0 };
    // When the page's load event was reported, for the time between it and the painted frame.
    double loadedMilliseconds { 0 };
    TreeMemory memory;
    // From the termination signal to the program's end.
    double endMilliseconds { 0 };
};

// The browser's data folder as a returning user leaves it: the app's news of this version was
// seen, so no sheet covers the page that the comparison waits for.
void seedBrowserDataRoot(const std::filesystem::path& root)
{
    vu::test::writeFile(root / "Library/Preferences/org.vureduvaraz.VuredUvaraz.plist",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>knownAppVersion</key><integer>6</integer></dict></plist>
)");
}

struct Program {
    std::filesystem::path executable;
    bool isBrowser { false };

    std::vector<std::string> arguments(const std::filesystem::path& home, const std::vector<std::string>& urls) const
    {
        std::vector<std::string> arguments { executable.string() };
        if (isBrowser) {
            if (!std::filesystem::exists(home / "root"))
                seedBrowserDataRoot(home / "root");
            arguments.insert(arguments.end(), { "--data-root", (home / "root").string() });
        }
        else
            arguments.push_back((home / "bare").string());
        arguments.insert(arguments.end(), urls.begin(), urls.end());
        return arguments;
    }
};

// Runs the program until the count-th tab reported the event, and a second more for its memory.
std::optional<Measure> measureRun(PageServer& server, const Program& program, const std::filesystem::path& home,
    const std::vector<std::string>& urls, const std::string& event, int count,
    std::chrono::milliseconds settle = kSettleTime, Clock::duration timeout = kEventTimeout)
{
    server.forgetEvents();
    Process process(program.arguments(home, urls), home / "log.txt");
    auto reached = server.waitFor(event, count, timeout);
    if (!reached) {
        std::fprintf(stderr, "%s: no \"%s\" from %d tabs; it wrote:\n%s\n", program.executable.c_str(), event.c_str(), count,
            vu::test::readFile(home / "log.txt").c_str());
        return std::nullopt;
    }
    auto asked = server.firstTime("asked").value_or(*reached);
    auto loaded = server.firstTime("loaded").value_or(*reached);
    std::this_thread::sleep_for(settle);
    auto since = [&](Clock::time_point time) { return std::chrono::duration<double, std::milli>(time - process.started).count(); };
    Measure measure { since(*reached), since(asked), since(loaded), treeMemory(process.pid()) };
    measure.endMilliseconds = process.end();
    return measure;
}

// The run before a restart: the page opens and the program ends as a session's end ends it.
std::optional<Measure> primeRun(
    PageServer& server, const Program& program, const std::filesystem::path& home, const std::string& url)
{
    return measureRun(server, program, home, { url }, "painted", 1);
}

struct Turn {
    Measure browser;
    Measure bare;
    std::optional<Measure> baseline;
};

struct Programs {
    Program browser;
    Program bare;
    std::optional<Program> baseline;
};

// The browser and the bare window of one turn, each with a data folder of its own, taken in the
// turn's order: the bare window goes first on every other turn, so that neither program always
// finds the machine (its caches, the other's processes still ending) as the other left it.
class TurnSides {
public:
    using Run = std::function<std::optional<Measure>(const Program&, const std::filesystem::path& home)>;

    TurnSides(const Program& browser, const Program& bare, bool bareFirst)
        : m_browser(browser)
        , m_bare(bare)
        , m_bareFirst(bareFirst)
    {
    }

    // Runs each side in the turn's order; nothing as soon as one of them fails.
    std::optional<Turn> run(const Run& run)
    {
        std::optional<Measure> browser, bare;
        for (bool isBare : { m_bareFirst, !m_bareFirst }) {
            auto& measure = isBare ? bare : browser;
            if (!(measure = run(isBare ? m_bare : m_browser, (isBare ? m_bareHome : m_browserHome).path())))
                return std::nullopt;
        }
        return Turn { *browser, *bare };
    }

private:
    const Program& m_browser;
    const Program& m_bare;
    bool m_bareFirst;
    vu::test::TemporaryFolder m_browserHome { "vu-startup" };
    vu::test::TemporaryFolder m_bareHome { "vu-startup" };
};

using Case = std::optional<Turn> (*)(PageServer&, const Program& browser, const Program& bare, bool bareFirst);

// The turn of the case for the browser and the bare window, and the case's turn again with the
// baseline browser in the browser's place: its figures are set beside the browser's of the same
// turn and compared with the bare run of the browser's turn (the other bare run is dropped, so
// that every case runs as it is written). Every other turn runs the baseline's first, and the
// bare window before the browsers, so that no program always has the machine as another left it.
std::optional<Turn> pairedTurn(Case turnOf, PageServer& server, const Programs& programs, bool otherFirst)
{
    std::optional<Turn> baseline;
    if (programs.baseline && otherFirst && !(baseline = turnOf(server, *programs.baseline, programs.bare, otherFirst)))
        return std::nullopt;
    auto turn = turnOf(server, programs.browser, programs.bare, otherFirst);
    if (!turn || !programs.baseline)
        return turn;
    if (!otherFirst && !(baseline = turnOf(server, *programs.baseline, programs.bare, otherFirst)))
        return std::nullopt;
    turn->baseline = baseline->browser;
    return turn;
}

std::optional<Turn> startTurn(PageServer& server, const Program& browser, const Program& bare, bool bareFirst)
{
    auto url = server.pageURL(0);
    return TurnSides(browser, bare, bareFirst).run([&](const Program& program, const std::filesystem::path& home) {
        return measureRun(server, program, home, { url }, "painted", 1);
    });
}

std::optional<Turn> restartTurn(PageServer& server, const Program& browser, const Program& bare, bool bareFirst)
{
    auto url = server.pageURL(0);
    TurnSides sides(browser, bare, bareFirst);
    auto primed = sides.run([&](const Program& program, const std::filesystem::path& home) {
        return primeRun(server, program, home, url);
    });
    if (!primed)
        return std::nullopt;
    return sides.run([&](const Program& program, const std::filesystem::path& home) {
        return measureRun(server, program, home, program.isBrowser ? std::vector<std::string> {} : std::vector { url },
            "painted", 1);
    });
}

// The browser opens the first page in its tab and each further one in a new tab, through its
// command interface, as another app would hand them over; the bare window makes a view for each.
std::optional<Turn> tenTabsTurn(PageServer& server, const Program& browser, const Program& bare, bool bareFirst)
{
    std::vector<std::string> pages, browserURLs;
    for (int tab = 0; tab < kTenTabs; ++tab) {
        pages.push_back(server.pageURL(tab));
        if (tab == 0) {
            browserURLs.push_back(pages.back());
            continue;
        }
        auto escaped = httplib::detail::encode_query_param(pages.back());
        browserURLs.push_back("x-vureduvaraz://x-callback-url/open?destination=newtab&url=" + escaped);
    }
    return TurnSides(browser, bare, bareFirst).run([&](const Program& program, const std::filesystem::path& home) {
        return measureRun(server, program, home, program.isBrowser ? browserURLs : pages, "loaded", kTenTabs);
    });
}

// The session a one-tab run left, grown to count stored tabs of distinct pages with the first one
// shown: each stored record is the first one's with its own id and address.
// Calls change with the stored tabs of the first pane of the session kept under root that has
// any, and writes the session back when it returns true.
bool editStoredTabs(const std::filesystem::path& root, const std::function<bool(platform::Array&)>& change)
{
    std::error_code error;
    for (auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (entry.path().filename() != "sessions.plist")
            continue;
        auto sessions = platform::readPropertyListFile(entry.path());
        if (!sessions || !sessions->dictionary())
            return false;
        for (auto& [window, panes] : *sessions->dictionary()) {
            if (!panes.dictionary())
                continue;
            for (auto& [pane, record] : *panes.dictionary()) {
                auto* fields = record.dictionary();
                auto tabs = fields ? fields->find("tabs") : platform::Dictionary::iterator {};
                if (!fields || tabs == fields->end() || !tabs->second.array() || tabs->second.array()->empty())
                    continue;
                return change(*tabs->second.array()) && platform::writePropertyListFile(entry.path(), *sessions).has_value();
            }
        }
    }
    return false;
}

// The session a one-tab run left, grown to count stored tabs of distinct pages with the first one
// shown: each stored record is the first one's with its own id and address.
bool growStoredSession(const std::filesystem::path& root, const PageServer& server, int count)
{
    return editStoredTabs(root, [&](platform::Array& tabs) {
        auto* first = tabs.front().dictionary();
        if (!first)
            return false;
        platform::Array grown;
        for (int tab = 0; tab < count; ++tab) {
            auto each = *first;
            each["id"] = platform::Value(std::string("stored-") + std::to_string(tab));
            each["url"] = platform::Value(server.pageURL(tab));
            each["title"] = platform::Value("Stored page " + std::to_string(tab));
            each["active"] = platform::Value(tab == 0);
            grown.push_back(platform::Value(std::move(each)));
        }
        tabs = std::move(grown);
        return true;
    });
}

// How many tabs the browser kept at its end: a figure of a session it did not restore is no figure.
std::size_t storedTabCount(const std::filesystem::path& root)
{
    std::size_t count = 0;
    editStoredTabs(root, [&](platform::Array& tabs) {
        count = tabs.size();
        return false;
    });
    return count;
}

struct RestoredTurn {
    std::vector<Measure> sessions; // one per kRestoredSessions
};

std::optional<RestoredTurn> restoredTurn(PageServer& server, const Program& browser)
{
    vu::test::TemporaryFolder primed("vu-startup");
    if (!primeRun(server, browser, primed.path(), server.pageURL(0)))
        return std::nullopt;
    RestoredTurn turn;
    for (int count : kRestoredSessions) {
        vu::test::TemporaryFolder home("vu-startup");
        std::error_code error;
        std::filesystem::copy(primed.path() / "root", home.path() / "root", std::filesystem::copy_options::recursive, error);
        if (error || !growStoredSession(home.path() / "root", server, count)) {
            std::fprintf(stderr, "no stored session to grow to %d tabs in %s\n", count, (home.path() / "root").c_str());
            return std::nullopt;
        }
        auto run = measureRun(server, browser, home.path(), {}, "painted", 1, kRestoredSettleTime);
        if (!run)
            return std::nullopt;
        if (auto kept = storedTabCount(home.path() / "root"); kept != std::size_t(count)) {
            std::fprintf(stderr, "the browser restored %zu of %d stored tabs\n", kept, count);
            return std::nullopt;
        }
        turn.sessions.push_back(*run);
    }
    return turn;
}

// The keyring's own bus: the browser is started on it, with a fake of the keyring that holds an
// item of an earlier run of the data folder, unlocked or locked behind a prompt nobody answers.
class KeyringBus {
public:
    KeyringBus() { m_address = startBusDaemon(m_pid); }
    ~KeyringBus() { endProcess(m_pid); }
    KeyringBus(const KeyringBus&) = delete;
    KeyringBus& operator=(const KeyringBus&) = delete;

    bool isRunning() const { return !m_address.empty(); }

    std::optional<Measure> measureStart(PageServer& server, const Program& browser, bool isLocked)
    {
        vu::test::TemporaryFolder home("vu-startup");
        vu::test::FakeSecretService keyring(
            { .isLocked = isLocked, .promptAnswer = vu::test::FakeSecretService::PromptAnswer::Never }, m_address);
        if (!keyring.isReady()) {
            std::fprintf(stderr, "the keyring's fake did not take its name on its bus\n");
            return std::nullopt;
        }
        auto folder = std::filesystem::absolute(home.path() / "root/Library").lexically_normal().string();
        keyring.addItem({ { { "xdg:schema", "org.vureduvaraz.Keychain" }, { "dataFolder", folder }, { "class", "genp" },
                              { "service", "UserData" }, { "account", "keychain-admin" }, { "label", "UserData" },
                              { "accessibility", "afterFirstUnlock" }, { "order", "0" } },
            "an earlier run's" });
        std::string sessionBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        auto run = measureRun(server, browser, home.path(), { server.pageURL(0) }, "painted", 1);
        if (sessionBus.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
        if (run && isLocked && keyring.callCount("Unlock") != 1) {
            std::fprintf(stderr, "the browser asked %d times to unlock the keyring\n", keyring.callCount("Unlock"));
            return std::nullopt;
        }
        return run;
    }

private:
    pid_t m_pid { -1 };
    std::string m_address;
};

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printFigure(const char* name, const std::vector<Turn>& turns, auto figure, const char* first = "browser",
    const char* second = "bare")
{
    std::vector<double> browser, bare, ratios, baseline, baselineRatios, againstBaseline;
    for (auto& turn : turns) {
        browser.push_back(figure(turn.browser));
        bare.push_back(figure(turn.bare));
        ratios.push_back(browser.back() / bare.back());
        if (!turn.baseline)
            continue;
        baseline.push_back(figure(*turn.baseline));
        baselineRatios.push_back(baseline.back() / bare.back());
        againstBaseline.push_back(browser.back() / baseline.back());
    }
    std::printf("  %-16s %s %9.1f   %s %9.1f   ratio %5.2fx (%.2f to %.2f)\n", name, first, median(browser), second,
        median(bare), median(ratios), *std::ranges::min_element(ratios), *std::ranges::max_element(ratios));
    if (baseline.empty())
        return;
    std::printf("  %-16s baseline %8.1f   ratio to bare %5.2fx (%.2f to %.2f)   browser / baseline %5.2fx (%.2f to %.2f)\n", "",
        median(baseline), median(baselineRatios), *std::ranges::min_element(baselineRatios),
        *std::ranges::max_element(baselineRatios), median(againstBaseline), *std::ranges::min_element(againstBaseline),
        *std::ranges::max_element(againstBaseline));
}

bool runCase(const char* name, Case turnOf, int turns, PageServer& server, const Programs& programs)
{
    std::vector<Turn> done;
    for (int index = 0; index < turns; ++index) {
        auto turn = pairedTurn(turnOf, server, programs, index % 2 == 1);
        if (!turn)
            return false;
        done.push_back(*turn);
    }
    std::printf("%s (medians of %d paired turns, each program first in every other)\n", name, turns);
    printFigure("time (ms)", done, [](const Measure& measure) { return measure.milliseconds; });
    printFigure("page asked (ms)", done, [](const Measure& measure) { return measure.askedMilliseconds; });
    printFigure("page loaded (ms)", done, [](const Measure& measure) { return measure.loadedMilliseconds; });
    printFigure("memory (MiB)", done, [](const Measure& measure) { return measure.memory.pssMiB; });
    printFigure("main proc (MiB)", done, [](const Measure& measure) { return measure.memory.mainProcessPssMiB; });
    printFigure("processes", done, [](const Measure& measure) { return double(measure.memory.processes); });
    std::fflush(stdout);
    return true;
}

void printRestoredFigure(const char* name, const std::vector<RestoredTurn>& turns, auto figure)
{
    std::printf("  %-16s", name);
    for (std::size_t index = 0; index < std::size(kRestoredSessions); ++index) {
        std::vector<double> values, ratios;
        for (auto& turn : turns) {
            values.push_back(figure(turn.sessions[index]));
            ratios.push_back(values.back() / figure(turn.sessions.front()));
        }
        std::printf("  %3d: %8.1f (%4.2fx)", kRestoredSessions[index], median(values), median(ratios));
    }
    std::printf("\n");
}

bool runRestored(int turns, PageServer& server, const Program& browser)
{
    std::vector<RestoredTurn> done;
    for (int index = 0; index < turns; ++index) {
        auto turn = restoredTurn(server, browser);
        if (!turn)
            return false;
        done.push_back(*turn);
    }
    std::printf("restored (medians of %d turns; stored tabs: figure (ratio to one tab))\n", turns);
    printRestoredFigure("time (ms)", done, [](const Measure& measure) { return measure.milliseconds; });
    printRestoredFigure("memory (MiB)", done, [](const Measure& measure) { return measure.memory.pssMiB; });
    printRestoredFigure("main proc (MiB)", done, [](const Measure& measure) { return measure.memory.mainProcessPssMiB; });
    printRestoredFigure("processes", done, [](const Measure& measure) { return double(measure.memory.processes); });
    std::fflush(stdout);
    return true;
}

// The locked keyring's start in the browser's place, the unlocked one's in the bare window's, in
// turns that take the two in alternate order.
bool runKeyring(int turns, PageServer& server, const Program& browser)
{
    KeyringBus bus;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "no bus for the keyring (dbus-daemon did not start)\n");
        return false;
    }
    std::vector<Turn> done;
    for (int index = 0; index < turns; ++index) {
        std::optional<Measure> locked, unlocked;
        for (bool isLocked : { index % 2 == 0, index % 2 != 0 })
            (isLocked ? locked : unlocked) = bus.measureStart(server, browser, isLocked);
        if (!locked || !unlocked)
            return false;
        done.push_back({ *locked, *unlocked });
    }
    std::printf("keyring (medians of %d turns; a locked keyring whose prompt is never answered against an unlocked one)\n",
        turns);
    printFigure("time (ms)", done, [](const Measure& measure) { return measure.milliseconds; }, "locked", "unlocked");
    printFigure("page asked (ms)", done, [](const Measure& measure) { return measure.askedMilliseconds; }, "locked",
        "unlocked");
    printFigure("page loaded (ms)", done, [](const Measure& measure) { return measure.loadedMilliseconds; }, "locked",
        "unlocked");
    std::fflush(stdout);
    return true;
}

// How long the first run after a list was taken in compiles before it is ended.
constexpr auto kCompileTimeBeforeTheSignal = std::chrono::seconds(10);

// Ends the browser while it compiles a list's rule lists, as a person who quits then: how long it
// takes to end.
double endDuringTheCompile(const Program& browser, const std::filesystem::path& home)
{
    Process process(browser.arguments(home, {}), home / "log.txt");
    std::this_thread::sleep_for(kCompileTimeBeforeTheSignal);
    return process.end();
}

// The admin user's folder of a data root, with a list of a million rules taken in by the app's own
// filter engine: imported from a file, or subscribed from an address (its rules written to rule
// files of their own). The engine runs here, without a display; the browser's first run compiles
// the rule lists for its engine.
bool takeInMillionRuleList(const std::filesystem::path& root, bool fromFile)
{
    platform::AppContainer::setRoot(root);
    vu::StorageManager::resetShared({ .documents = platform::AppContainer::documentsFolder(),
        .caches = platform::AppContainer::cachesFolder(), .temporary = platform::AppContainer::temporaryFolder() });
    vu::UserManager::resetShared();
    bool imported = false;
    {
        vu::AdminUser admin("Admin");
        auto text = vu::test::generatedRuleList(1'000'000);
        std::optional<bool> done;
        admin.filters().importFilters(platform::Data(text.begin(), text.end()), "generated.txt",
            fromFile ? std::nullopt : platform::URL::create("https://lists.example/generated.txt"), std::nullopt, true,
            std::nullopt, vu::FilterManager::kReadExpiryFlag | vu::FilterManager::kEnabledFlag,
            [&](bool result) { done = result; });
        auto& loop = platform::RunLoop::main();
        while (!done) {
            loop.runUntilIdle();
            loop.waitForWork(std::chrono::milliseconds(10));
        }
        do
            platform::WorkerPool::shared().waitUntilIdle();
        while (loop.runUntilIdle() > 0);
        imported = *done;
        admin.releaseStores({});
    }
    vu::UserManager::resetShared();
    platform::AppContainer::setRoot({});
    return imported;
}

struct FiltersTurn {
    Measure fromFile;
    Measure subscribed;
    // From the termination signal, sent as soon as the page is painted, to the end.
    double fromFileEndOncePainted { 0 };
    double subscribedEndOncePainted { 0 };
};

// Ends the browser as soon as its page is painted, as a person who closes it at once would: the
// work of the first seconds (the lists read for the procedural filters, the rule files) is still
// under way then.
std::optional<double> endOncePainted(PageServer& server, const Program& browser, const std::filesystem::path& home)
{
    server.forgetEvents();
    Process process(browser.arguments(home, {}), home / "log.txt");
    if (!server.waitFor("painted", 1)) {
        std::fprintf(stderr, "%s: no \"painted\"; it wrote:\n%s\n", browser.executable.c_str(),
            vu::test::readFile(home / "log.txt").c_str());
        return std::nullopt;
    }
    return process.end();
}

bool runFilters(int turns, PageServer& server, const Program& browser)
{
    vu::test::TemporaryFolder fromFile("vu-startup-filters"), subscribed("vu-startup-filters");
    for (auto* home : { &fromFile, &subscribed }) {
        bool isFile = home == &fromFile;
        // A first run leaves the tab and the user's folder; the list is taken in; a second run
        // compiles the rule lists for the engine, which later starts find compiled.
        if (!primeRun(server, browser, home->path(), server.pageURL(0))) {
            std::fprintf(stderr, "the first run did not show its page\n");
            return false;
        }
        if (!takeInMillionRuleList(home->path() / "root", isFile)) {
            std::fprintf(stderr, "the list was not taken in\n");
            return false;
        }
        auto endedCompiling = endDuringTheCompile(browser, home->path());
        // The engine compiles the rest of a million rules: that may take minutes on a busy machine.
        auto compiled = measureRun(server, browser, home->path(), {}, "painted", 1, kSettleTime, 900s);
        if (!compiled)
            return false;
        std::printf("filters: %s taken in; a termination signal %lld s into the compile ended the browser in %.0f ms;"
                    " the next run showed the page after %.0f ms\n",
            isFile ? "file import" : "subscription", static_cast<long long>(kCompileTimeBeforeTheSignal.count()), endedCompiling,
            compiled->milliseconds);
    }
    std::vector<FiltersTurn> done;
    for (int index = 0; index < turns; ++index) {
        FiltersTurn turn;
        bool fileFirst = index % 2 == 0;
        for (bool isFile : { fileFirst, !fileFirst }) {
            auto& home = isFile ? fromFile : subscribed;
            auto run = measureRun(server, browser, home.path(), {}, "painted", 1);
            auto ended = endOncePainted(server, browser, home.path());
            if (!run || !ended)
                return false;
            (isFile ? turn.fromFile : turn.subscribed) = *run;
            (isFile ? turn.fromFileEndOncePainted : turn.subscribedEndOncePainted) = *ended;
        }
        done.push_back(turn);
    }
    std::vector<Turn> pairs;
    for (auto& turn : done)
        pairs.push_back({ turn.fromFile, turn.subscribed, std::nullopt });
    std::printf("filters (medians of %d turns; a list of a million rules imported from a file against the same list subscribed)\n",
        turns);
    printFigure("time (ms)", pairs, [](const Measure& measure) { return measure.milliseconds; }, "file", "subscribed");
    printFigure("page asked (ms)", pairs, [](const Measure& measure) { return measure.askedMilliseconds; }, "file",
        "subscribed");
    printFigure("memory (MiB)", pairs, [](const Measure& measure) { return measure.memory.pssMiB; }, "file", "subscribed");
    printFigure("main proc (MiB)", pairs, [](const Measure& measure) { return measure.memory.mainProcessPssMiB; }, "file",
        "subscribed");
    printFigure("end (ms)", pairs, [](const Measure& measure) { return measure.endMilliseconds; }, "file", "subscribed");
    std::vector<double> fromFileEnds, subscribedEnds;
    for (auto& turn : done) {
        fromFileEnds.push_back(turn.fromFileEndOncePainted);
        subscribedEnds.push_back(turn.subscribedEndOncePainted);
    }
    std::printf("  %-16s file %9.1f (longest %.1f)   subscribed %9.1f (longest %.1f)\n", "end painted (ms)",
        median(fromFileEnds), *std::ranges::max_element(fromFileEnds), median(subscribedEnds),
        *std::ranges::max_element(subscribedEnds));
    std::fflush(stdout);
    return true;
}

// The desktop's settings portal on the session bus, owning its name and answering nothing: a call to
// it waits for its time bound, as one to a hung portal does. The calls are dropped on GDBus's own
// thread, so nothing of the benchmark's needs to run meanwhile.
class SilentPortal {
public:
    SilentPortal()
    {
        auto* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        m_connection = address ? g_dbus_connection_new_for_address_sync(address,
                           static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                               | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                           nullptr, nullptr, nullptr)
                               : nullptr;
        if (!m_connection)
            return;
        m_filter = g_dbus_connection_add_filter(
            m_connection,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
                bool isCall = incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL
                    && g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.portal.Settings") == 0;
                if (!isCall)
                    return message;
                g_object_unref(message);
                return nullptr;
            },
            nullptr, nullptr);
        // DO_NOT_QUEUE: the name is the portal's at once, or not at all.
        auto* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        m_isOwner = result == 1;
    }
    ~SilentPortal()
    {
        if (!m_connection)
            return;
        g_dbus_connection_remove_filter(m_connection, m_filter);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    SilentPortal(const SilentPortal&) = delete;
    SilentPortal& operator=(const SilentPortal&) = delete;

    bool isOwner() const { return m_isOwner; }

private:
    GDBusConnection* m_connection { nullptr };
    guint m_filter { 0 };
    bool m_isOwner { false };
};

// When the quitcompile case sends its signal, from the browser's start: its first run after the
// list was taken in compiles the list's rule lists all through these.
constexpr std::array kSignalTimesIntoTheCompile { 3s, 5s, 8s, 13s };

bool copyFolder(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::remove_all(to, error);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
    if (error)
        std::fprintf(stderr, "%s: %s\n", to.c_str(), error.message().c_str());
    return !error;
}

// How long the browser (and the baseline) take to end at a signal sent at each of the times, each
// run on a copy of the prepared data folder.
struct QuitEnds {
    std::vector<double> browser, baseline;
};
std::optional<std::vector<QuitEnds>> endsWhileCompiling(
    int turns, const std::filesystem::path& prepared, const Program& browser, const Program& baseline)
{
    vu::test::TemporaryFolder runs("vu-startup-quitcompile");
    std::vector<QuitEnds> ends(kSignalTimesIntoTheCompile.size());
    bool hasBaseline = !baseline.executable.empty();
    for (int index = 0; index < turns; ++index) {
        for (std::size_t time = 0; time < kSignalTimesIntoTheCompile.size(); ++time) {
            bool baselineFirst = hasBaseline && index % 2 == 1;
            for (bool isBaseline : { baselineFirst, !baselineFirst }) {
                if (isBaseline && !hasBaseline)
                    continue;
                auto home = runs.path() / "home";
                if (!copyFolder(prepared, home)) {
                    std::fprintf(stderr, "the data folder could not be copied\n");
                    return std::nullopt;
                }
                Process process((isBaseline ? baseline : browser).arguments(home, {}), home / "log.txt");
                std::this_thread::sleep_for(kSignalTimesIntoTheCompile[time]);
                (isBaseline ? ends[time].baseline : ends[time].browser).push_back(process.end());
            }
        }
    }
    return ends;
}

void printQuitEnds(const std::vector<QuitEnds>& ends)
{
    auto print = [](const char* name, const std::vector<double>& values) {
        if (values.empty())
            return;
        auto overASecond = std::ranges::count_if(values, [](double value) { return value > 1000; });
        std::printf("   %s median %6.0f ms  longest %6.0f ms  over 1 s: %ld of %zu", name, median(values),
            *std::ranges::max_element(values), static_cast<long>(overASecond), values.size());
    };
    for (std::size_t time = 0; time < kSignalTimesIntoTheCompile.size(); ++time) {
        std::printf("  signal at %2lld s:", static_cast<long long>(kSignalTimesIntoTheCompile[time].count()));
        print("browser", ends[time].browser);
        print("baseline", ends[time].baseline);
        std::printf("\n");
    }
    std::fflush(stdout);
}

bool runQuitCompile(int turns, PageServer& server, const Program& browser, const Program& baseline)
{
    vu::test::TemporaryFolder prepared("vu-startup-quitcompile");
    if (!primeRun(server, browser, prepared.path(), server.pageURL(0))) {
        std::fprintf(stderr, "the first run did not show its page\n");
        return false;
    }
    if (!takeInMillionRuleList(prepared.path() / "root", false)) {
        std::fprintf(stderr, "the list was not taken in\n");
        return false;
    }
    auto onTheBus = endsWhileCompiling(turns, prepared.path(), browser, baseline);
    if (!onTheBus)
        return false;
    std::printf("quitcompile (%d turns; a subscribed list of a million rules just taken in, the browser ended by a"
                " termination signal while it compiles)\n",
        turns);
    printQuitEnds(*onTheBus);
    SilentPortal portal;
    if (!portal.isOwner()) {
        std::fprintf(stderr, "the silent portal did not get its name on the bus\n");
        return false;
    }
    auto withSilentPortal = endsWhileCompiling(turns, prepared.path(), browser, baseline);
    if (!withSilentPortal)
        return false;
    std::printf("quitcompile with a settings portal that never answers\n");
    printQuitEnds(*withSilentPortal);
    return true;
}

int usage(const char* program)
{
    std::fprintf(stderr,
        "usage: %s --browser <path> --bare <path> [--baseline <path>] [--turns N] "
        "[start|restart|tentabs|restored|keyring|filters|quitcompile ...]\n",
        program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Program browser { {}, true }, bare { {}, false }, baseline { {}, true };
    int turns = 8;
    std::set<std::string> cases;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        bool hasValue = index + 1 < argc;
        if (argument == "--browser" && hasValue)
            browser.executable = argv[++index];
        else if (argument == "--bare" && hasValue)
            bare.executable = argv[++index];
        else if (argument == "--baseline" && hasValue)
            baseline.executable = argv[++index];
        else if (argument == "--turns" && hasValue)
            turns = std::max(1, std::atoi(argv[++index]));
        else if (argument == "start" || argument == "restart" || argument == "tentabs" || argument == "restored"
            || argument == "keyring" || argument == "filters" || argument == "quitcompile")
            cases.emplace(argument);
        else
            return usage(argv[0]);
    }
    if (browser.executable.empty() || bare.executable.empty())
        return usage(argv[0]);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s: both programs need a display (run under xvfb-run)\n", argv[0]);
        return 1;
    }
    SessionBus bus;
    PageServer server;
    if (!server.isListening()) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1\n", argv[0]);
        return 1;
    }
    struct NamedCase {
        const char* name;
        Case turnOf;
    };
    const NamedCase all[] = { { "start", startTurn }, { "restart", restartTurn }, { "tentabs", tenTabsTurn } };
    for (auto& [name, turnOf] : all) {
        if (!cases.empty() && !cases.contains(name))
            continue;
        Programs programs { browser, bare, std::nullopt };
        if (!baseline.executable.empty())
            programs.baseline = baseline;
        if (!runCase(name, turnOf, turns, server, programs))
            return 1;
    }
    if ((cases.empty() || cases.contains("restored")) && !runRestored(turns, server, browser))
        return 1;
    if (cases.contains("keyring") && !runKeyring(turns, server, browser))
        return 1;
    if (cases.contains("filters") && !runFilters(turns, server, browser))
        return 1;
    if (cases.contains("quitcompile") && !runQuitCompile(turns, server, browser, baseline))
        return 1;
    return 0;
}
