// Prints the user folders as this process's environment makes them, one per line, so that tests
// can ask from a child process with an environment of their choosing.

#include "presets/UserFolders.h"

#include <iostream>

int main()
{
    std::cout << "data=" << getUserDataFolder().getFullPathName() << "\n"
              << "preset=" << getUserPresetFolder().getFullPathName() << "\n";
    return 0;
}
