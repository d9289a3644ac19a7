/*
 * Keeps one process-wide set of answers, created on first use.
 */
#include "models/accounts/SignInPages.h"

namespace vu {

SignInPages& signInPages()
{
    static SignInPages pages;
    return pages;
}

} // namespace vu
