// STATUS CONFIG: every configuration setting as the statement that sets it.
#include "status.h"

int statusConfig() { return 0; }
