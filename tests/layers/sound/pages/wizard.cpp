#include "engine/session.h"
#include "pages/screen.h"
#include "product/product.h"
