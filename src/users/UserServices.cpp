#include "users/UserServices.h"

namespace vu {

namespace {

    UserServices* s_current = nullptr;

} // namespace

UserServices& UserServices::current()
{
    static UserServices shipped;
    return s_current ? *s_current : shipped;
}

void UserServices::setCurrent(UserServices* services) { s_current = services; }

} // namespace vu
