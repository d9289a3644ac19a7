/*
 * Registers one static object, which outlives the pointer setCurrent() receives.
 */
#include "app/AppTabServices.h"

namespace vu {

void AppTabServices::install()
{
    static AppTabServices services;
    TabServices::setCurrent(&services);
}

} // namespace vu
