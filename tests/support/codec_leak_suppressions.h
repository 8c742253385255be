// LeakSanitizer's suppressions for programs that decode AVIF files: libdav1d, which
// libheif decodes AV1 with, keeps 40 bytes of some damaged files' data that nothing
// frees (seen with Debian 12's libdav1d6). Include in one source file of the program;
// a build without the sanitizer never calls it.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }
