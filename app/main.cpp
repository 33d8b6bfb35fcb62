/*
 * Hands the command line to quorvane::run; once that returns, exits with 0.
 */
#include "lib/run.h"

int main(int argc, char** argv) { quorvane::run(argc, argv); }
