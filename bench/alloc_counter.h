// Every heap allocation of the benchmark process is counted (operator new is
// replaced in alloc_counter.cpp), so a benchmark can report how many a frame
// makes once its room is running.
#pragma once

namespace bench {

long long allocations();

}  // namespace bench
