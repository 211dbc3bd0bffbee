#include "wizard/form.h"
