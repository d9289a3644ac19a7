#pragma once

#include "platform/net/URLSessionDataTask.h"

namespace platform {

// A data task whose request body was given apart from the request: bytes or a file that is
// streamed, never read whole into memory. The delegate hears how much of it was sent.
class URLSessionUploadTask : public URLSessionDataTask {
protected:
    friend class URLSession;
    using URLSessionDataTask::URLSessionDataTask;
};

} // namespace platform
