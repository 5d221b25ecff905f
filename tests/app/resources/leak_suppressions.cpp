// fontconfig keeps its font cache until exit; the dialogs' fonts load it.
// Read by LeakSanitizer when the tests run under the sanitizers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
