// lmserver: the Lumora runtime process. Start-up, the main loop and exit are
// built in the startup module; this entry only hands over to it.
#include <cstdio>

int main(int, char**) {
    std::fprintf(stderr, "lmserver: start-up is not built yet\n");
    return 255;
}
