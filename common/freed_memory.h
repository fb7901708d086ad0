// Archive jobs code file after file, and the codecs take and free large buffers for each one
// (image planes, dictionaries, sorted blocks). By default the C library hands a large freed
// block back to the kernel at once, so the next file faults the same memory in again, page by
// page; on a virtual machine those faults cost a third of the time of a JPEG folder. Programs
// that run archive jobs keep freed memory for reuse while a job runs and give it back after.
#pragma once

namespace norvane {

// Call once at start-up, before threads are started.
void keepFreedMemoryForReuse();

// Gives the free memory kept so far back to the kernel: after a job, in a program that lives on.
void returnFreedMemory();

}  // namespace norvane
