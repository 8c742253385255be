// How many processors this process may run on.
#pragma once

namespace mosaic {

// The processors of the process's affinity mask (so `taskset -c 0,1` gives 2), at
// least 1.
int UsableCores();

}  // namespace mosaic
