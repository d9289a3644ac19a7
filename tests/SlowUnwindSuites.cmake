# Read by CTest after the suites' own files: suites whose libraries leave memory of their own that
# only a stack unwound the slow way names (only these suites: it costs every allocation). Unwound
# the fast way, such a stack ends in the library's allocation or in GLib's allocator, which no
# suppression may name.
#
# The suites that start GStreamer: on a machine where GStreamer has not yet scanned its plugins, the
# scan makes the process's 2,049th quark, and GLib then leaves its first block of quark pointers
# (made as GLib's library loads) behind; unwound the slow way, its stack reaches that load.
set_tests_properties(FilePreview GStreamerCapture DesktopSystemSound DownloadThumbnailTest QRCodeScanner
    "SettingsPanelResources#1of3" "SettingsPanelResources#2of3" "SettingsPanelResources#3of3"
    PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
# The suites whose file choosers name their kinds of file from the shared MIME database: GIO
# reloads the database's tables when its files change and drops the old ones; unwound the slow way,
# their stack reaches the function that read them.
set_tests_properties(GTKApplicationTest "SampleScreenOnGTK#1of3" "SampleScreenOnGTK#2of3" "SampleScreenOnGTK#3of3"
    PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
