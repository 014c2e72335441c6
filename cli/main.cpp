#include <iostream>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  return detcalc::RunCli(argc, argv, std::cin, std::cout, std::cerr);
}
