/*
 * Adds a file's big-endian words, block by block through the caller's buffer, into one wrapping
 * 32-bit sum.
 */
#include "bench/read_floor.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

// A plain loop that the compiler vectorises; the last, partial word is completed with zeros.
static uint32_t SumWords(const unsigned char* bytes, size_t size) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t word;
    memcpy(&word, bytes + i, 4);
    sum += __builtin_bswap32(word);
  }
  // Left-over bytes fill a word from its top: 01 02 adds 0x01000000 + 0x00020000 = 0x01020000.
  for (unsigned place = 0; i < size; ++i, ++place) sum += (uint32_t)bytes[i] << (24 - 8 * place);
  return sum;
}

uint32_t ReadFloorWordSum(const char* path, unsigned char* block, size_t block_size, int* ok) {
  *ok = 0;
  const int descriptor = open(path, O_RDONLY);
  if (descriptor < 0) return 0;
  uint32_t sum = 0;
  // Ends at 0 on end of file but -1 on a read error, which leaves *ok 0.
  ssize_t got;
  while ((got = read(descriptor, block, block_size)) > 0) sum += SumWords(block, (size_t)got);
  *ok = got == 0;
  close(descriptor);
  return sum;
}
