#include "../wizard/form.h"
