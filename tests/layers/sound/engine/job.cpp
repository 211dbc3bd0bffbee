#include <platform/files.h>
#include <QFile>

#include "job_view.h"
#include "platform/files.h"
#include "product/product.h"
