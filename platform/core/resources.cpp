#include "platform/core/resources.h"

const wchar_t* AfxFindString(UINT id) {
  for (std::size_t i = 0; i < g_afxStringTableSize; ++i)
    if (g_afxStringTable[i].id == id) return g_afxStringTable[i].text;
  return nullptr;
}
