#include <QWidget>
#include "engine/session.h"
#include "pages/wizard.h"
