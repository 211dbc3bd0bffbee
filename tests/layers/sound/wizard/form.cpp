#include <QWidget>
#include "engine/session.h"
