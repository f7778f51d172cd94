// Controller base hooks.
#include "scene/Controller.h"

bool Controller::onReservedA(void*) { return true; }
bool Controller::onReservedB(void*) { return true; }
