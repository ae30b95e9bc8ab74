/*
 * Entry point: hands argc and argv to the command registry, whose result becomes the exit status.
 */
#include "cli/CommandRegistry.h"

int main(int argc, char** argv) {
    return zr::cli::CommandRegistry::Instance().Main(argc, argv);
}
