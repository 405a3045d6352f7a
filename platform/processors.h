// processors.h - how many processors this program may run on.
#pragma once

namespace platform {

// The processors the process may run on (its affinity, so a program started
// under taskset or in a cpuset counts only those), at least 1.
[[nodiscard]] unsigned AvailableProcessors();

}  // namespace platform
