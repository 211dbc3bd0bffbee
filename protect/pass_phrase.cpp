#include "protect/stored.h"

const char TextPassPhrase[] = QZR_TEXT_PASS_PHRASE;
