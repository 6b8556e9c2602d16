// zarnel: the command line. Everything else is in the libraries.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("zarnel 1.0.0");
    return 0;
  }
  std::puts("usage: zarnel [run|list|plot] ...");
  return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 1;
}
