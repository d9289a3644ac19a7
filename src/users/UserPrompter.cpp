/*
 * Holds the installed prompter as a borrowed pointer, null until setCurrent() provides one.
 */
#include "users/UserPrompter.h"

namespace vu {

namespace {

    UserPrompter* s_current = nullptr;

} // namespace

UserPrompter* UserPrompter::current() { return s_current; }

void UserPrompter::setCurrent(UserPrompter* prompter) { s_current = prompter; }

} // namespace vu
