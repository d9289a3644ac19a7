# Read by CTest after the suites' own files. The suites that draw with OpenGL load Mesa's driver,
# which is unloaded before the leak check at the process's exit: a stack unwound the fast way stops
# in it and names no module, so no suppression can name the GL library that called it. Unwound the
# slow way (only these suites: it costs every allocation), the stack reaches that library.
set_tests_properties(GTKRendererChoiceWithGL WebKitGTKCompositingTest PROPERTIES ENVIRONMENT_MODIFICATION
    "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
