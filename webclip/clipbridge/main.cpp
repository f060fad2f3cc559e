// clipbridge CHROME_EXTENSION_ORIGIN < message: see bridge.h.
#include <unistd.h>

#include "webclip/clipbridge/bridge.h"

int main(int argc, char** argv) { return clipbridge::Run(argc, argv, STDIN_FILENO, STDOUT_FILENO); }
