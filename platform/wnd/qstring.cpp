// Strings across the Qt boundary.

#include <QString>

#include "platform/wnd/qt_internal.h"

QString AfxQString(const CString& s) { return QString::fromStdWString(s.str()); }
CString AfxFromQString(const QString& s) { return CString(s.toStdWString()); }
