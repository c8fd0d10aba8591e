// The program's entry. The application object is the program's global,
// constructed before this runs; everything else happens in AfxWinMain.

#include "platform/wnd/winapp.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
