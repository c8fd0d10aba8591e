// The one application object, constructed before the entry runs. Only the
// executable links this file; tests make their own.

#include "app/tessival.h"

CTessivalApp theApp;
