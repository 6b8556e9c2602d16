// How the process takes and returns heap memory.
#pragma once

namespace zarnel {

// Keeps freed heap memory in the process instead of giving it back to the
// system at once. The exact solution of a large model makes and frees
// matrices of megabytes many times over; taken fresh from the system each
// time, their pages cost more to fault in and clear than the arithmetic on
// them. Peak memory is unchanged; it is returned when the process ends.
void KeepFreedMemory();

}  // namespace zarnel
