// Defaults of the leak checker in sanitizer builds, compiled into every
// executable (and into nothing without the address sanitizer).
#if defined(__SANITIZE_ADDRESS__)
// Libraries that keep caches for the life of the process and never free
// them: fontconfig (asked by cairo and Graphviz for fonts), GLib and Pango
// (Graphviz's text layout) and Graphviz's own context. Weak, so that an
// executable with its own list replaces this one.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libpango\n"
         "leak:libgvc.so\n";
}
// The list of suppressions used stays off stderr, which tests compare.
extern "C" __attribute__((weak)) const char* __lsan_default_options() {
  return "print_suppressions=0";
}
// An allocation that cannot be had fails as it does without the sanitizer
// (std::bad_alloc, which the program reports), instead of ending the
// program: a run asked for more memory than there is must be refused the
// same way in both builds.
extern "C" __attribute__((weak)) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif
