// The browser's filter compiler: compiles the pieces of content filters that the browser sends on
// standard input into the engine's filter stores, and answers each on standard output
// (ContentFilterCompilerProtocol.h). The engine reads a filter's JSON on the thread that hands it
// the filter, a few milliseconds for each thousand rules and seconds for a large list: here that
// thread is this program's own, never the browser's main loop. The program ends when its input
// ends, once the pieces it was given are compiled, and with the browser.
//
//   vu-filter-compiler [--temporary-folder <folder>]
//
// The engine writes a piece's compiled form to a temporary file and renames it into the store's
// folder: the folder given, made for the run and removed at its end, keeps those files in the
// store's file system instead of the system's temporary folder (where a killed program's stayed).

#include "platform/web/webkitgtk/ContentFilterCompilerProtocol.h"

#include <glib-unix.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace platform::filtercompiler;

class FilterCompiler {
public:
    int run()
    {
        m_loop = g_main_loop_new(nullptr, false);
        g_unix_set_fd_nonblocking(STDIN_FILENO, true, nullptr);
        g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](gint, GIOCondition, gpointer data) -> gboolean {
                return static_cast<FilterCompiler*>(data)->takeInput() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            this);
        g_main_loop_run(m_loop);
        m_stores.clear();
        g_main_loop_unref(m_loop);
        return m_status;
    }

private:
    struct StoreDeleter {
        void operator()(WebKitUserContentFilterStore* store) const { g_object_unref(store); }
    };
    using Store = std::unique_ptr<WebKitUserContentFilterStore, StoreDeleter>;

    // Reads what came and compiles each whole request; false once the input has ended.
    bool takeInput()
    {
        char chunk[1 << 16];
        for (;;) {
            auto count = read(STDIN_FILENO, chunk, sizeof(chunk));
            if (count > 0) {
                m_input.append(chunk, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            bool hasEnded = count == 0 || errno != EAGAIN;
            if (!compileWholeRequests() || hasEnded) {
                if (hasEnded && !m_input.empty())
                    fail("the input ended inside a request");
                m_hasInputEnded = true;
                quitWhenDone();
                return false;
            }
            return true;
        }
    }

    bool compileWholeRequests()
    {
        for (;;) {
            auto request = takeRequest(m_input);
            if (!request) {
                fail(request.error());
                return false;
            }
            if (!*request)
                return true;
            compile(std::move(**request));
        }
    }

    void compile(Request request)
    {
        ++m_compiling;
        // The engine keeps the text while it compiles.
        auto json = std::make_unique<std::string>(std::move(request.json));
        auto* bytes = g_bytes_new_with_free_func(json->data(), json->size(),
            [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); }, json.get());
        json.release();
        struct Call {
            FilterCompiler* compiler;
            std::uint64_t number;
        };
        webkit_user_content_filter_store_save(store(request.folder), request.name.c_str(), bytes, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call> call(static_cast<Call*>(data));
                GError* error = nullptr;
                auto* filter = webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
                Answer answer { call->number, std::nullopt };
                if (filter)
                    webkit_user_content_filter_unref(filter);
                else
                    answer.refusal = error ? error->message : "the engine refused the rules";
                if (error)
                    g_error_free(error);
                call->compiler->answer(answer);
                --call->compiler->m_compiling;
                call->compiler->quitWhenDone();
            },
            new Call { this, request.number });
        g_bytes_unref(bytes);
    }

    WebKitUserContentFilterStore* store(const std::string& folder)
    {
        auto& store = m_stores[folder];
        if (!store)
            store.reset(webkit_user_content_filter_store_new(folder.c_str()));
        return store.get();
    }

    void answer(const Answer& answer)
    {
        auto line = answerLine(answer);
        std::size_t written = 0;
        while (written < line.size()) {
            auto count = write(STDOUT_FILENO, line.data() + written, line.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            // The browser is gone: nothing waits for the rest.
            if (count <= 0) {
                g_main_loop_quit(m_loop);
                return;
            }
            written += static_cast<std::size_t>(count);
        }
    }

    void fail(const std::string& reason)
    {
        std::fprintf(stderr, "vu-filter-compiler: %s\n", reason.c_str());
        m_status = 2;
    }

    void quitWhenDone()
    {
        if (m_hasInputEnded && m_compiling == 0)
            g_main_loop_quit(m_loop);
    }

    GMainLoop* m_loop { nullptr };
    std::string m_input;
    std::map<std::string, Store> m_stores;
    int m_compiling { 0 };
    bool m_hasInputEnded { false };
    int m_status { 0 };
};

} // namespace

namespace {

// The engine's temporary files go to the folder, made now (before anything asks GLib where they go,
// which it remembers) and removed with what is left in it when the program ends.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::optional<std::filesystem::path> folder)
        : m_folder(std::move(folder))
    {
        if (!m_folder)
            return;
        std::error_code error;
        std::filesystem::create_directories(*m_folder, error);
        setenv("TMPDIR", m_folder->c_str(), 1);
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        if (m_folder)
            std::filesystem::remove_all(*m_folder, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::optional<std::filesystem::path> m_folder;
};

} // namespace

int main(int argc, char** argv)
{
    // Ends with the browser, whatever it was doing; an answer to a browser that is gone fails
    // instead of ending the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 0;
    std::optional<std::filesystem::path> temporaryFolder;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--temporary-folder") == 0 && index + 1 < argc)
            temporaryFolder = argv[++index];
        else {
            std::fprintf(stderr, "usage: vu-filter-compiler [--temporary-folder <folder>]\n");
            return 2;
        }
    }
    // The browser starts the program without closing its own descriptors.
    close_range(3, ~0U, 0);
    std::signal(SIGPIPE, SIG_IGN);
    TemporaryFolder temporary(std::move(temporaryFolder));
    FilterCompiler compiler;
    return compiler.run();
}
