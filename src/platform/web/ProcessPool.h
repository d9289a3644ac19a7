#pragma once

#include <memory>

namespace platform {

// The web-content processes that web views share. Views of one pool may share a process;
// views of different pools never do. Compared by identity.
class ProcessPool {
public:
    // The pool of every configuration that sets none.
    static const std::shared_ptr<ProcessPool>& shared()
    {
        static const auto pool = std::make_shared<ProcessPool>();
        return pool;
    }
};

} // namespace platform
