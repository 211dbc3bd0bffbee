#include "kit/run.h"
#include "protect/envelope_reader.h"
