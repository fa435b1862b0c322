/*
 * Hands the command line to RunMarlobe and returns its exit code.
 */
#include "gui/main/Startup.h"

int main(int argc, char** argv)
{
    return RunMarlobe(argc, argv);
}
