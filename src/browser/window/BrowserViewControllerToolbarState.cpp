#include "browser/window/BrowserViewController.h"

namespace vu {

void BrowserViewController::updateToolbarButtons() { }
void BrowserViewController::updateNavigationButtons() { }
void BrowserViewController::connectActiveTab() { }
void BrowserViewController::updateTwinButtons() { }
void BrowserViewController::updateProgress(bool, double) { }
void BrowserViewController::downloadProgressUpdate(const platform::Notification&) { }
void BrowserViewController::brightnessChanged(const platform::Notification&) { }

} // namespace vu
