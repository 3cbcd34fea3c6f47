// Tells the user what is wrong with the processor.
#pragma once

namespace quern {

// Returns 0 when the processor is fit. Otherwise it prints the reason and returns -1.
int report_cpu_fitness();

}  // namespace quern
