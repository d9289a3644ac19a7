// A backend module for the loader's tests: one entry point that gives its object and one that
// fails to start.

namespace {

int s_object = 42;

} // namespace

extern "C" __attribute__((visibility("default"))) void* vuTestModuleObject() { return &s_object; }

extern "C" __attribute__((visibility("default"))) void* vuTestModuleFailing() { return nullptr; }
