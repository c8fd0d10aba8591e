#pragma once
// The string table. The program hands its table to the layer at start-up
// (AfxSetStringTable); the layer looks entries up by id. Until then the
// table is empty.

#include <cstddef>

#include "platform/core/types.h"

struct AfxStringEntry {
  UINT id;
  const wchar_t* text;
};

// Installs the program's string table, entries in any order. The table is
// not copied: it must outlive every lookup.
void AfxSetStringTable(const AfxStringEntry* entries, std::size_t count);

// The entry's text, or nullptr when the table has no such id.
const wchar_t* AfxFindString(UINT id);
