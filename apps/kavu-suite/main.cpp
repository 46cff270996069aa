#include "core/run.hpp"

int main() { kavu::app_main(); }
