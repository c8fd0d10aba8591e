#pragma once
// The string table. The program's resource files (res/) define the table;
// the layer looks entries up by id.

#include <cstddef>

#include "platform/core/types.h"

struct AfxStringEntry {
  UINT id;
  const wchar_t* text;
};

// Defined in res/: the program's string table, any order.
extern const AfxStringEntry g_afxStringTable[];
extern const std::size_t g_afxStringTableSize;

// The entry's text, or nullptr when the table has no such id.
const wchar_t* AfxFindString(UINT id);
