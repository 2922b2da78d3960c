// Gives the memory the process freed back to the system. The heavy passes
// free their strips and GDAL the blocks and tiles it worked on; with many
// threads the C library keeps much of it in the heaps of the threads that
// freed it, so that the peak memory grew with the threads well beyond what
// the run held at any time (bench/README.md). Called where a pass or a grid's
// copy ends.
#pragma once

void ReleaseFreedMemory();
