// read_floor FILE: the floor as a process of its own, for whole-process comparisons with
// fontrefit: opens the file, reads and sums it once, prints the sum. Exit status 1 on error.
#include <stdio.h>
#include <stdlib.h>

#include "bench/read_floor.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: read_floor FILE\n");
    return 2;
  }
  static unsigned char block[READ_FLOOR_BLOCK];
  int ok = 0;
  const uint32_t sum = ReadFloorWordSum(argv[1], block, sizeof block, &ok);
  if (!ok) {
    perror(argv[1]);
    return 1;
  }
  printf("%08x\n", (unsigned)sum);
  return 0;
}
