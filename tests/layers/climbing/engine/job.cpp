#include "../platform/files.h"
