#include "platform/files.h"
#include "engine/product.h"
#include <QFile>
