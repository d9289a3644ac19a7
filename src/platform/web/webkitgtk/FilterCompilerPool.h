#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

template<typename>
class NeverDestroyed;

// The filter compiler programs (filtercompiler/) that compile pieces of content filters into the
// engine's stores. The engine reads a filter's JSON on the thread that hands it the filter: given
// to it in the browser, a large list held the main loop for a good part of a second a piece. Up to
// a few programs run side by side, the engine compiling one piece in each while it reads the next;
// one is started while pieces wait and ends a few seconds after the last piece it was given. A
// program that ends with pieces it had not answered (it crashed, or was killed) has them given to
// another, once. At the process's quit the programs are ended at once; pieces they compiled stay.
// A program compiles into one store's folder, and the engine's temporary files of a piece are
// written in a folder of the program's own inside it (the engine renames them into place, which
// only works within one file system): one a quit killed there leaves behind goes at the next
// start (removeStaleTemporaryFolders). Called on the main loop; completions run there. Like the
// process's other threads, the pool's are ended and joined as the process ends (ProcessThreads.h)
// and the pool itself is never destroyed.
class FilterCompilerPool {
public:
    // Nothing when the engine stored the piece's compiled form, else why not.
    using Completion = std::function<void(std::optional<std::string> refusal)>;

    static FilterCompilerPool& shared();
    // The program beside the running one: <prefix>/lib/vureduvaraz/helpers when it runs from
    // <prefix>/bin, else "helpers" in its folder or one of the two above it (the build folder).
    static std::optional<std::filesystem::path> findProgram(const std::filesystem::path& executable);

    // Whether there is a program to run; without one the backend compiles in its own process.
    bool hasProgram() const { return m_program.has_value(); }
    // For tests: another program (one that fails), or none; the programs running end once they have
    // answered what they were given.
    void setProgram(std::optional<std::filesystem::path>);

    // The pieces of one text of a list, so that those still waiting can be dropped together.
    using Batch = std::uint64_t;
    Batch newBatch() { return ++m_lastBatch; }
    // What a dropped piece's completion is told.
    static constexpr std::string_view kDropped = "the piece was dropped: a newer text of its list came";

    // Has a program store the JSON's compiled form in the engine's store in `folder` under `name`.
    void compile(std::filesystem::path folder, std::string name, std::shared_ptr<const std::string> json, Completion,
        Batch = 0);
    // The batch's pieces that no program has taken yet are not compiled: their completions run with
    // kDropped. Those under way are compiled all the same.
    void dropWaiting(Batch);
    // Removes what programs of earlier runs left in the folders of their temporary files in the
    // store's `folder` (on a worker: it may be a large file).
    static void removeStaleTemporaryFolders(const std::filesystem::path& folder);

    FilterCompilerPool(const FilterCompilerPool&) = delete;
    FilterCompilerPool& operator=(const FilterCompilerPool&) = delete;

private:
    friend class NeverDestroyed<FilterCompilerPool>;
    FilterCompilerPool();
    ~FilterCompilerPool() = default;
    // Ends the programs and joins their threads.
    void end();

    struct Piece {
        std::filesystem::path folder;
        std::string name;
        std::shared_ptr<const std::string> json;
        Completion completion;
        Batch batch { 0 };
        int attempts { 0 };
    };
    class Program;

    void startProgramsForWaitingPieces();
    std::expected<std::unique_ptr<Program>, std::string> startProgram(const std::filesystem::path& folder);
    // On a program's thread: the next piece of its folder for it, waiting a while for one when it
    // has none under way; nothing when it is to end.
    std::optional<Piece> nextPiece(std::uint64_t generation, const std::filesystem::path& folder, bool mayWait, bool isFirst);
    // On a program's thread as it ends: puts back the pieces it did not answer, or fails those tried
    // before, and has the pieces waiting find a program.
    void programEnded(std::vector<Piece> unanswered);
    void failWaiting(const std::string& reason);
    static void complete(Piece, std::optional<std::string> refusal);
    void endPrograms();

    std::optional<std::filesystem::path> m_program;
    // Half the processors, at most a few.
    std::size_t m_mostPrograms;
    // Programs that have ended are joined when the next piece comes, and all of them at the end.
    std::vector<std::unique_ptr<Program>> m_programs;
    std::mutex m_mutex;
    std::condition_variable m_pieceCame;
    std::deque<Piece> m_waiting;
    // Programs waiting for a piece, by the folder they compile into.
    std::map<std::filesystem::path, std::size_t> m_idlePrograms;
    Batch m_lastBatch { 0 };
    // Names this run's temporary folders: "Compiling-<run>-<program>".
    std::string m_runName;
    std::uint64_t m_startedPrograms { 0 };
    // Renewed with the program to run: the programs started before end once idle.
    std::uint64_t m_programGeneration { 0 };
    bool m_isEnding { false };
    unsigned long m_quitHandler { 0 };
};

} // namespace platform
