// The floor under any converter: reads all of standard input and writes as many bytes as asked,
// doing nothing else. It is written in C so that it pays at start only for the C library, and
// floor_cxx.cpp builds the same source as C++. Usage: floor OUTPUT_BYTES [PIECE] < input > output
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// One piece takes every read and then every write. Of the pieces measured, from 64 KiB to 4 MiB
// and one buffer as large as the input, a mebibyte moves the comparison's dialogues fastest, level
// with half of one: smaller pieces cost more system calls, larger ones touch more memory than the
// calls they save.
// Build with -DFLOOR_PIECE=BYTES to measure another size. PIECE, at most that size, moves the
// bytes in smaller pieces: to an ext4 file, writes of a whole mebibyte at mebibyte boundaries
// were in some rounds several times slower in the kernel, and writes of one byte less never
// were, so the comparison takes the faster of the two each round.
#ifndef FLOOR_PIECE
#define FLOOR_PIECE (1024 * 1024)
#endif

static char piece[FLOOR_PIECE];

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    return 2;
  }
  char* end = NULL;
  errno = 0;
  size_t to_write = (size_t)strtoull(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0') {
    return 2;
  }
  size_t piece_size = sizeof piece;
  if (argc == 3) {
    piece_size = (size_t)strtoull(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || piece_size == 0 ||
        piece_size > sizeof piece) {
      return 2;
    }
  }
  ssize_t got = 0;
  while ((got = read(STDIN_FILENO, piece, piece_size)) > 0) {
  }
  if (got < 0) {
    return 1;
  }
  // Only as much of the piece as is written: a short output must not pay for touching all of it.
  const size_t filled = to_write < piece_size ? to_write : piece_size;
  memset(piece, '0', filled);
  while (to_write > 0) {
    const size_t size = to_write < filled ? to_write : filled;
    const ssize_t written = write(STDOUT_FILENO, piece, size);
    if (written <= 0) {
      return 1;
    }
    to_write -= (size_t)written;
  }
  return 0;
}
