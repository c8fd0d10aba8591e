#include <cstdio>

int main() {
  std::fprintf(stderr, "tessival: the main window is not built yet; this build provides the loader and the tests.\n");
  return 1;
}
