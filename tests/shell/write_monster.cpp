// Writes the monster-like sprite of the window tests and its action file into a folder, for
// trying the action menu by hand: write_monster FOLDER
#include <cstdio>

#include "monster_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_monster FOLDER\n");
    return 2;
  }
  if (!tessel::test::WriteMonster(argv[1])) {
    std::fprintf(stderr, "write_monster: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
