// Deleting a large file without waiting for the system to drop its contents.
//
// A file that was written moments ago still has all its bytes in the system's cache,
// and removing its last name frees them there and then: for a picture of 72 MB that
// takes the deleting thread tens of milliseconds. Here the file is held open across
// the deletion, so the name is gone at once, and the last descriptor is closed by a
// helper thread, which then frees the contents while the caller goes on.
#pragma once

#include <string>

namespace mosaic {

// Removes the file's name now, like DeleteFile (files.h); true when it was there and is
// gone. Its contents are freed on a helper thread.
bool DeleteFileReleasingLater(const std::string& path);

// Returns once the contents of every file deleted so far are freed.
void FinishFileReleases();

}  // namespace mosaic
