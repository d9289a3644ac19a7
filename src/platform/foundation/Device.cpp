#include "platform/foundation/Device.h"

#include <array>
#include <unistd.h>

namespace platform {

namespace {

    constexpr const char* kModel = "Linux";

} // namespace

std::string Device::name()
{
    // The host name limit of POSIX is 255 bytes; the last byte stays for the terminator,
    // which gethostname() leaves out when it truncates.
    std::array<char, 256> buffer {};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer.front() == '\0')
        return kModel;
    return buffer.data();
}

std::string Device::model() { return kModel; }

} // namespace platform
