/*
 * Hands the command line to app_main and returns its result as the exit code.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return velmor::app_main(argc, argv); }
