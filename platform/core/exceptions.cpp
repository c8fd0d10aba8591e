/*
 * Throwers for the two exception types, each throwing a new default-constructed object.
 */
#include "platform/core/exceptions.h"

void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowResourceException() { throw CResourceException(); }
