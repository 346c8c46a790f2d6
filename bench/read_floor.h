// The floor the repair is measured against: one pass of read() calls over a file that sums its
// big-endian 32-bit words, built -O3 -march=native. C, so the benchmark links it as it is.
#ifndef TTFREFIT_BENCH_READ_FLOOR_H_
#define TTFREFIT_BENCH_READ_FLOOR_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The block size of the floor's reads: the fastest of 20000 bytes to 4 MiB on the machine the
// figures in docs/benchmarks.md come from.
#define READ_FLOOR_BLOCK (256 * 1024)

// Opens `path`, reads it from start to end in blocks of `block_size` bytes (a multiple of 4)
// into `block`, and returns the sum of its words, the last one completed with zero bytes.
// Sets *ok to 0 when the file cannot be opened or read, else to 1.
uint32_t ReadFloorWordSum(const char* path, unsigned char* block, size_t block_size, int* ok);

#ifdef __cplusplus
}
#endif

#endif  // TTFREFIT_BENCH_READ_FLOOR_H_
