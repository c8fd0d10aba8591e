#include "platform/core/resources.h"

namespace {

struct StringTable {
  const AfxStringEntry* entries = nullptr;
  std::size_t count = 0;
};

// A function-local table, so that a program may install its strings from a
// static initializer whatever order those run in.
StringTable& InstalledTable() {
  static StringTable table;
  return table;
}

}  // namespace

void AfxSetStringTable(const AfxStringEntry* entries, std::size_t count) { InstalledTable() = {entries, count}; }

const wchar_t* AfxFindString(UINT id) {
  const StringTable& table = InstalledTable();
  for (std::size_t i = 0; i < table.count; ++i)
    if (table.entries[i].id == id) return table.entries[i].text;
  return nullptr;
}
