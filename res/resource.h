#pragma once
// The program's own resource and command ids. The framework's standard ids
// (ID_FILE_OPEN and the rest) are in platform/core/ids.h.

#include "platform/core/ids.h"

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDP_OLE_INIT_FAILED = 100;
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDR_TessivalTYPE = 130;

// Context-menu commands of the view: they exist only in that menu.
inline constexpr UINT ID_ZOOM_RESET = 1001;
inline constexpr UINT ID_ZOOM_IN = 1002;
inline constexpr UINT ID_ZOOM_OUT = 1003;
inline constexpr UINT ID_TOGGLE_CHANNEL = 1004;
