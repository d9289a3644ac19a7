#include "platform/web/webkitgtk/FilterCompilerPool.h"

#include "platform/foundation/ChildProcess.h"
#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/runloop/ProcessThreads.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"
#include "platform/web/webkitgtk/ContentFilterCompilerProtocol.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <thread>
#include <utility>

namespace platform {

namespace {

    constexpr std::string_view kProgramName = "vu-filter-compiler";
    constexpr std::string_view kInstalledFolder = "lib/vureduvaraz/helpers";
    constexpr std::string_view kBuildFolder = "helpers";
    // The engine compiles one piece while it reads the next.
    constexpr std::size_t kPiecesGivenAtOnce = 2;
    // How long a program waits for another piece before it ends: the pieces of the next list come
    // once the list before it is in.
    constexpr auto kIdleTime = std::chrono::seconds(3);
    // An answer is a number and the engine's reason; a longer line is none of ours.
    constexpr std::size_t kMaximumAnswerBytes = 1 << 16;
    constexpr std::string_view kEndedUnexpectedly = "the filter compiler ended before it answered";
    // The folder of a program's temporary files, in the store's folder: "Compiling-<run>-<program>".
    constexpr std::string_view kTemporaryFolderPrefix = "Compiling-";
    // Tells the program where that folder is.
    constexpr std::string_view kTemporaryFolderOption = "--temporary-folder";

    // Names this run apart from earlier ones (whose process number may be this one's again).
    const std::string& runName()
    {
        static const std::string s_name = fmt::format("{}-{:x}", getpid(), std::random_device {}());
        return s_name;
    }

    bool sendAll(int socket, std::string_view bytes)
    {
        while (!bytes.empty()) {
            // A program that is gone fails the send instead of signalling the browser.
            auto sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

} // namespace

// One program and the thread that hands it pieces and reads its answers.
class FilterCompilerPool::Program {
public:
    // `requests` and `answers` are the browser's ends of the program's input and output.
    Program(FilterCompilerPool& pool, std::uint64_t generation, std::filesystem::path folder, pid_t process,
        int requests, int answers)
        : m_pool(pool)
        , m_generation(generation)
        , m_folder(std::move(folder))
        , m_process(process)
        , m_requests(requests)
        , m_answers(answers)
        , m_thread([this] { run(); })
    {
    }
    ~Program()
    {
        m_thread.join();
        close(m_requests);
        close(m_answers);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool hasEnded() const { return m_hasEnded; }
    // Ends the program, unless it has ended and its number may already name another process.
    void end()
    {
        std::lock_guard lock(m_processMutex);
        if (!m_isReaped)
            kill(m_process, SIGKILL);
    }

private:
    void run()
    {
        std::map<std::uint64_t, Piece> given;
        std::uint64_t lastNumber = 0;
        bool isBroken = false;
        for (;;) {
            while (given.size() < kPiecesGivenAtOnce) {
                auto piece = m_pool.nextPiece(m_generation, m_folder, given.empty(), lastNumber == 0);
                if (!piece)
                    break;
                auto number = ++lastNumber;
                auto header = filtercompiler::requestHeader(number, piece->folder.string(), piece->name, piece->json->size());
                bool isSent = sendAll(m_requests, header) && sendAll(m_requests, piece->folder.string())
                    && sendAll(m_requests, piece->name) && sendAll(m_requests, *piece->json);
                given.emplace(number, std::move(*piece));
                if (!isSent) {
                    isBroken = true;
                    break;
                }
            }
            if (isBroken || given.empty())
                break;
            auto answer = readAnswer();
            auto found = answer ? given.find(answer->number) : given.end();
            if (found == given.end()) {
                isBroken = true;
                break;
            }
            complete(std::move(found->second), std::move(answer->refusal));
            given.erase(found);
        }
        // The program ends at the end of its input; one that broke the exchange ends now.
        shutdown(m_requests, SHUT_WR);
        if (isBroken)
            end();
        while (waitpid(m_process, nullptr, 0) < 0 && errno == EINTR) { }
        {
            std::lock_guard lock(m_processMutex);
            m_isReaped = true;
        }
        std::vector<Piece> unanswered;
        for (auto& [number, piece] : given)
            unanswered.push_back(std::move(piece));
        // Ended before the pieces go back, so that they get a program in its place.
        m_hasEnded = true;
        m_pool.programEnded(std::move(unanswered));
    }

    // The next answer; nothing when the program ended or said something else.
    std::optional<filtercompiler::Answer> readAnswer()
    {
        for (;;) {
            if (auto lineEnd = m_buffer.find('\n'); lineEnd != std::string::npos) {
                auto answer = filtercompiler::parseAnswer(std::string_view(m_buffer).substr(0, lineEnd));
                m_buffer.erase(0, lineEnd + 1);
                return answer;
            }
            if (m_buffer.size() > kMaximumAnswerBytes)
                return std::nullopt;
            char chunk[4096];
            auto count = read(m_answers, chunk, sizeof(chunk));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    FilterCompilerPool& m_pool;
    // Which program of the pool's it runs.
    std::uint64_t m_generation;
    // The store's folder it compiles into.
    std::filesystem::path m_folder;
    pid_t m_process;
    std::mutex m_processMutex;
    bool m_isReaped { false };
    int m_requests;
    int m_answers;
    std::string m_buffer;
    std::atomic<bool> m_hasEnded { false };
    std::thread m_thread;
};

FilterCompilerPool& FilterCompilerPool::shared()
{
    static NeverDestroyed<FilterCompilerPool> pool;
    static std::once_flag endAdded;
    std::call_once(endAdded, [] { addProcessThreadEnd([] { pool.get().end(); }); });
    return pool.get();
}

std::optional<std::filesystem::path> FilterCompilerPool::findProgram(const std::filesystem::path& executable)
{
    auto folder = findFolderBesideExecutable(executable, kInstalledFolder, kBuildFolder, kProgramName);
    if (!folder)
        return std::nullopt;
    return *folder / kProgramName;
}

FilterCompilerPool::FilterCompilerPool()
    : m_program(findProgram(runningExecutable()))
    , m_mostPrograms(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4))
{
    m_quitHandler = g_cancellable_connect(processQuitCancellable(),
        G_CALLBACK(+[](GCancellable*, gpointer pool) { static_cast<FilterCompilerPool*>(pool)->endPrograms(); }), this,
        nullptr);
}

void FilterCompilerPool::end()
{
    g_cancellable_disconnect(processQuitCancellable(), std::exchange(m_quitHandler, 0));
    endPrograms();
    m_programs.clear();
}

void FilterCompilerPool::endPrograms()
{
    {
        std::lock_guard lock(m_mutex);
        m_isEnding = true;
        m_waiting.clear();
    }
    m_pieceCame.notify_all();
    for (auto& program : m_programs)
        program->end();
}

void FilterCompilerPool::compile(std::filesystem::path folder, std::string name,
    std::shared_ptr<const std::string> json, Completion completion, Batch batch)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_isEnding)
            return;
        m_waiting.push_back({ std::move(folder), std::move(name), std::move(json), std::move(completion), batch });
    }
    // Programs wait for pieces of their own folder: each looks whether this one is its.
    m_pieceCame.notify_all();
    startProgramsForWaitingPieces();
}

void FilterCompilerPool::dropWaiting(Batch batch)
{
    if (batch == 0)
        return;
    std::vector<Piece> dropped;
    {
        std::lock_guard lock(m_mutex);
        auto [first, last] = std::ranges::stable_partition(m_waiting, [batch](const Piece& piece) { return piece.batch != batch; });
        std::ranges::move(first, last, std::back_inserter(dropped));
        m_waiting.erase(first, last);
    }
    for (auto& piece : dropped)
        complete(std::move(piece), std::string(kDropped));
}

void FilterCompilerPool::removeStaleTemporaryFolders(const std::filesystem::path& folder)
{
    auto ownPrefix = std::string(kTemporaryFolderPrefix) + runName() + "-";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (!name.starts_with(kTemporaryFolderPrefix) || name.starts_with(ownPrefix))
            continue;
        std::error_code removal;
        std::filesystem::remove_all(entry->path(), removal);
    }
}

void FilterCompilerPool::startProgramsForWaitingPieces()
{
    std::erase_if(m_programs, [](const auto& program) { return program->hasEnded(); });
    while (m_programs.size() < m_mostPrograms) {
        // Pieces that the idle programs of their folder do not take get a program of their own,
        // which counts as idle from now until it has taken its first piece.
        std::optional<std::filesystem::path> folder;
        {
            std::lock_guard lock(m_mutex);
            if (m_isEnding)
                return;
            std::map<std::filesystem::path, std::size_t> waiting;
            for (const auto& piece : m_waiting)
                ++waiting[piece.folder];
            for (const auto& [candidate, count] : waiting) {
                if (count > m_idlePrograms[candidate]) {
                    folder = candidate;
                    break;
                }
            }
            if (!folder)
                return;
            ++m_idlePrograms[*folder];
        }
        auto program = startProgram(*folder);
        if (program) {
            m_programs.push_back(std::move(*program));
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            --m_idlePrograms[*folder];
        }
        fmt::print(stderr, "webkitgtk: {}\n", program.error());
        // The pieces wait for the programs that run; without one they fail.
        if (m_programs.empty())
            failWaiting(program.error());
        return;
    }
}

std::expected<std::unique_ptr<FilterCompilerPool::Program>, std::string> FilterCompilerPool::startProgram(
    const std::filesystem::path& folder)
{
    if (!m_program)
        return std::unexpected(std::string("the filter compiler is not installed beside the browser"));
    auto failed = [](const char* step) {
        return std::unexpected(fmt::format("the filter compiler could not be started ({}): {}", step, std::strerror(errno)));
    };
    // The program's input is a socket, so that a request to a program that is gone fails rather
    // than signalling the browser; its answers come through a pipe.
    int requests[2], answers[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0)
        return failed("socketpair");
    if (pipe2(answers, O_CLOEXEC) != 0) {
        close(requests[0]);
        close(requests[1]);
        return failed("pipe");
    }
    // Started without copying the browser's memory map (a fork of a browser holding a large list
    // held the main loop for a quarter of a second); the program closes what else it inherits.
    auto temporaryFolder = (folder / fmt::format("{}{}-{}", kTemporaryFolderPrefix, runName(), ++m_startedPrograms)).string();
    auto process = spawnChildProcess({ .arguments = { m_program->string(), std::string(kTemporaryFolderOption), temporaryFolder },
        .standardInput = requests[1], .standardOutput = answers[1] });
    close(requests[1]);
    close(answers[1]);
    if (!process) {
        close(requests[0]);
        close(answers[0]);
        errno = process.error().code;
        return failed("spawn");
    }
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = m_programGeneration;
    }
    return std::make_unique<Program>(*this, generation, folder, *process, requests[0], answers[0]);
}

void FilterCompilerPool::setProgram(std::optional<std::filesystem::path> program)
{
    m_program = std::move(program);
    {
        std::lock_guard lock(m_mutex);
        ++m_programGeneration;
    }
    // The programs of the one before end once they have answered what they were given.
    m_pieceCame.notify_all();
}

std::optional<FilterCompilerPool::Piece> FilterCompilerPool::nextPiece(
    std::uint64_t generation, const std::filesystem::path& folder, bool mayWait, bool isFirst)
{
    std::unique_lock lock(m_mutex);
    auto shouldEnd = [&] { return m_isEnding || generation != m_programGeneration; };
    auto firstOfFolder = [&] { return std::ranges::find(m_waiting, folder, &Piece::folder); };
    if (mayWait) {
        // A program was counted idle when it was started.
        if (!isFirst)
            ++m_idlePrograms[folder];
        m_pieceCame.wait_for(lock, kIdleTime, [&] { return shouldEnd() || firstOfFolder() != m_waiting.end(); });
        --m_idlePrograms[folder];
    }
    auto found = firstOfFolder();
    if (shouldEnd() || found == m_waiting.end())
        return std::nullopt;
    auto piece = std::move(*found);
    m_waiting.erase(found);
    return piece;
}

void FilterCompilerPool::programEnded(std::vector<Piece> unanswered)
{
    std::vector<Piece> failed;
    {
        std::lock_guard lock(m_mutex);
        if (m_isEnding)
            return;
        for (auto& piece : unanswered) {
            if (++piece.attempts > 1)
                failed.push_back(std::move(piece));
            else
                m_waiting.push_front(std::move(piece));
        }
    }
    m_pieceCame.notify_all();
    for (auto& piece : failed)
        complete(std::move(piece), std::string(kEndedUnexpectedly));
    // Pieces that came as it ended, or that it gave back, may need a program in its place.
    RunLoop::main().post([this] { startProgramsForWaitingPieces(); });
}

void FilterCompilerPool::failWaiting(const std::string& reason)
{
    std::deque<Piece> waiting;
    {
        std::lock_guard lock(m_mutex);
        waiting = std::exchange(m_waiting, {});
    }
    for (auto& piece : waiting)
        complete(std::move(piece), reason);
}

void FilterCompilerPool::complete(Piece piece, std::optional<std::string> refusal)
{
    RunLoop::main().post([completion = std::move(piece.completion), refusal = std::move(refusal)] {
        if (completion)
            completion(refusal);
    });
}

} // namespace platform
