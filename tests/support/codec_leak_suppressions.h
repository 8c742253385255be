// LeakSanitizer's suppressions for programs that decode AVIF files or encode HEIF ones
// (seen with Debian 12's libraries): libdav1d, which libheif decodes AV1 with, keeps 40
// bytes of some damaged files' data that nothing frees, and libx265, the tests' HEVC
// encoder, keeps a block of its own state to the end. Include in one source file of the
// program; a build without the sanitizer never calls it.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\nleak:libx265.so\n"; }
