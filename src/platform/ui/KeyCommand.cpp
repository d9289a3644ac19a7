/*
 * Appends the number without a range check: 5 gives "UIKeyInputF5".
 */
#include "platform/ui/KeyCommand.h"

namespace platform {

std::string keyInputFunctionKey(int number)
{
    return "UIKeyInputF" + std::to_string(number);
}

} // namespace platform
