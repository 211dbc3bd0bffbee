#include <wizard/form.h>
