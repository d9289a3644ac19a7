/*
 * Feeds requests read from one descriptor to the engine's filter stores and writes a line for each
 * outcome to another, all on one main loop. Bytes gather in m_received, takeRequest cuts whole
 * requests from them, and each save ends in a callback that answers. The loop stops when
 * m_hasInputEnded is set and m_compiling is back to zero, so code that changes either has to be
 * followed by quitWhenDone().
 */
#include "platform/web/webkitgtk/filtercompiler/FilterCompiler.h"

#include <glib-unix.h>
#include <webkit/webkit.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform::filtercompiler {

void FilterCompiler::StoreDeleter::operator()(WebKitUserContentFilterStore* store) const { g_object_unref(store); }

FilterCompiler::FilterCompiler(int input, int output)
    : m_input(input)
    , m_output(output)
{
}

FilterCompiler::~FilterCompiler() = default;

int FilterCompiler::run()
{
    m_loop = g_main_loop_new(nullptr, false);
    // takeInput() reads until nothing is left, so the descriptor must not block: a blocking read
    // would hold up the loop that delivers the engine's answers.
    g_unix_set_fd_nonblocking(m_input, true, nullptr);
    m_inputSource = g_unix_fd_add(m_input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
            return static_cast<FilterCompiler*>(data)->takeInput() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this);
    g_main_loop_run(m_loop);
    m_stores.clear();
    g_main_loop_unref(std::exchange(m_loop, nullptr));
    return m_status;
}

bool FilterCompiler::takeInput()
{
    char chunk[1 << 16];
    for (;;) {
        auto count = read(m_input, chunk, sizeof(chunk));
        if (count > 0) {
            m_received.append(chunk, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // EAGAIN means drained for now; zero or another error counts as the end. Whole requests
        // are compiled before hasEnded is looked at, so those that came with the end still run.
        bool hasEnded = count == 0 || errno != EAGAIN;
        if (!compileWholeRequests() || hasEnded) {
            if (hasEnded && !m_received.empty())
                fail("the input ended inside a request");
            m_hasInputEnded = true;
            // Returning false removes the source, so its id is dropped here and answer() does not
            // remove it again.
            m_inputSource = 0;
            quitWhenDone();
            return false;
        }
        return true;
    }
}

bool FilterCompiler::compileWholeRequests()
{
    for (;;) {
        auto request = takeRequest(m_received);
        if (!request) {
            fail(request.error());
            return false;
        }
        if (!*request)
            return true;
        compile(std::move(**request));
    }
}

void FilterCompiler::compile(Request request)
{
    ++m_compiling;
    // The engine keeps the text while it compiles.
    auto json = std::make_unique<std::string>(std::move(request.json));
    // The bytes point into the string's own buffer, so the string itself is handed over for the
    // free function to delete, and json lets go of it once the bytes exist.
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
            // The answer is written before the count drops, so the loop cannot quit with this one
            // still to send.
            call->compiler->answer(answer);
            --call->compiler->m_compiling;
            call->compiler->quitWhenDone();
        },
        new Call { this, request.number });
    g_bytes_unref(bytes);
}

WebKitUserContentFilterStore* FilterCompiler::store(const std::string& folder)
{
    auto& store = m_stores[folder];
    if (!store)
        store.reset(webkit_user_content_filter_store_new(folder.c_str()));
    return store.get();
}

void FilterCompiler::answer(const Answer& answer)
{
    auto line = answerLine(answer);
    std::size_t written = 0;
    while (written < line.size()) {
        // A write may take part of the line: with 60 of 100 bytes written, the next starts at 60
        // and offers 40.
        auto count = write(m_output, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        // The browser is gone: nothing waits for the rest, nor for more. The pieces under way are
        // let finish, since the engine answers them here.
        if (count <= 0) {
            m_hasInputEnded = true;
            if (auto source = std::exchange(m_inputSource, 0))
                g_source_remove(source);
            m_received.clear();
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

void FilterCompiler::fail(const std::string& reason)
{
    std::fprintf(stderr, "vu-filter-compiler: %s\n", reason.c_str());
    m_status = 2;
}

void FilterCompiler::quitWhenDone()
{
    // With two pieces under way when the input ends, takeInput()'s call does nothing, the first
    // callback leaves 1, and the second reaches 0 and quits.
    if (m_hasInputEnded && m_compiling == 0)
        g_main_loop_quit(m_loop);
}

} // namespace platform::filtercompiler
