#include "pages/wizard.h"
