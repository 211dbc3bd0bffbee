#include "kit/distribution.h"
