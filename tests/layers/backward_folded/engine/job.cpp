#include "engine/../wizard/form.h"
