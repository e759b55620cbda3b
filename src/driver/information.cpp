#include "driver/information.h"

// Being written: the information block and the help.
void print_information() {}
void print_help() {}
