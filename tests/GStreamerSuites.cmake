# Read by CTest after the suites' own files. The suites that start GStreamer: on a machine where
# GStreamer has not yet scanned its plugins, the scan makes the process's 2,049th quark, and GLib
# then leaves its first block of quark pointers (made as GLib's library loads) behind. Unwound the
# fast way, that block's stack ends in GLib's allocator, which no suppression may name; unwound the
# slow way (only these suites: it costs every allocation), it reaches the library's load, which
# the suppressions name.
set_tests_properties(FilePreview GStreamerCapture DesktopSystemSound DownloadThumbnailTest QRCodeScanner
    SettingsPanelResources#1of3 SettingsPanelResources#2of3 SettingsPanelResources#3of3
    PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
