#pragma once

#include "platform/web/webkitgtk/ContentFilterCompilerProtocol.h"

#include <map>
#include <memory>
#include <string>

typedef struct _GMainLoop GMainLoop;
typedef struct _WebKitUserContentFilterStore WebKitUserContentFilterStore;

namespace platform::filtercompiler {

// The filter compiler's work (ContentFilterCompilerProtocol.h): reads requests from `input`, has the
// engine compile each into the store of its folder, and writes each answer to `output` once the
// engine has stored the piece or refused it. run() returns once the input has ended and every piece
// it held is answered (once `output` is gone, the input is left and the pieces under way finish);
// its result is the program's exit status (2 for input that is no request). Runs the default main
// context, on which the engine answers.
class FilterCompiler {
public:
    FilterCompiler(int input, int output);
    ~FilterCompiler();
    FilterCompiler(const FilterCompiler&) = delete;
    FilterCompiler& operator=(const FilterCompiler&) = delete;

    int run();

private:
    struct StoreDeleter {
        void operator()(WebKitUserContentFilterStore*) const;
    };
    using Store = std::unique_ptr<WebKitUserContentFilterStore, StoreDeleter>;

    // Reads what came and compiles each whole request; false once the input has ended.
    bool takeInput();
    bool compileWholeRequests();
    void compile(Request);
    WebKitUserContentFilterStore* store(const std::string& folder);
    void answer(const Answer&);
    void fail(const std::string& reason);
    void quitWhenDone();

    int m_input;
    int m_output;
    GMainLoop* m_loop { nullptr };
    unsigned m_inputSource { 0 };
    std::string m_received;
    std::map<std::string, Store> m_stores;
    int m_compiling { 0 };
    bool m_hasInputEnded { false };
    int m_status { 0 };
};

} // namespace platform::filtercompiler
