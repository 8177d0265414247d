/*
 * Hands the whole program to run, whose result becomes the process's exit status.
 */
#include "desktop/src/lib/run.hpp"

int main() { return orvix::desktop::run(); }
