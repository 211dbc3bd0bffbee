#include "platform/codepage.h"
#include "product/product.h"
#include "protect/container.h"
