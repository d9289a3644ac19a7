/*
 * Holds the installed filter answer and the installed screen in two file-local pointers, null
 * until set; the setters neither take ownership nor free the previous one.
 */
#include "users/settings/NewInApp.h"

namespace vu {

namespace {

    NewInAppFilters* s_newInAppFilters = nullptr;
    NewInAppScreen* s_newInAppScreen = nullptr;

} // namespace

NewInAppFilters* NewInAppFilters::current() { return s_newInAppFilters; }

void NewInAppFilters::setCurrent(NewInAppFilters* filters) { s_newInAppFilters = filters; }

NewInAppScreen* NewInAppScreen::current() { return s_newInAppScreen; }

void NewInAppScreen::setCurrent(NewInAppScreen* screen) { s_newInAppScreen = screen; }

} // namespace vu
