// The string table, handed to the layer when the program starts.

#include "platform/core/resources.h"
#include "res/resource.h"

namespace {

// Each entry pairs an id with its text. For a command, the text before the newline is the long
// prompt and the text after it is the short name; for example, ID_FILE_NEW gives "Create a new
// document" and "New". The sixteen recent-file ids, ID_FILE_MRU_FILE1 + 0 through + 15, all share
// one prompt. The indicator ids carry short labels such as CAP and NUM. Strings and dialogs are
// kept in separate tables, so IDP_OLE_INIT_FAILED and IDD_ABOUTBOX can both be 100 without
// colliding.
const AfxStringEntry kStringTable[] = {
    {IDP_OLE_INIT_FAILED, L"OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDR_MAINFRAME, L"Tessival\n\nTessival\n\n\nTessival.Document\nTessival.Document"},
    {AFX_IDS_APP_TITLE, L"Tessival"},
    {AFX_IDS_IDLEMESSAGE, L"Ready"},
    {ID_FILE_NEW, L"Create a new document\nNew"},
    {ID_FILE_OPEN, L"Open an existing document\nOpen"},
    {ID_FILE_CLOSE, L"Close the active document\nClose"},
    {ID_FILE_SAVE, L"Save the active document\nSave"},
    {ID_FILE_SAVE_AS, L"Save the active document with a new name\nSave As"},
    {ID_FILE_PAGE_SETUP, L"Change the printing options\nPage Setup"},
    {ID_FILE_PRINT_SETUP, L"Change the printer and printing options\nPrint Setup"},
    {ID_FILE_PRINT, L"Print the active document\nPrint"},
    {ID_FILE_PRINT_DIRECT, L"Print the active document using current options\nQuick Print"},
    {ID_FILE_PRINT_PREVIEW, L"Display full pages\nPrint Preview"},
    {ID_FILE_MRU_FILE1 + 0, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 1, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 2, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 3, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 4, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 5, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 6, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 7, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 8, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 9, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 10, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 11, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 12, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 13, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 14, L"Open this document"},
    {ID_FILE_MRU_FILE1 + 15, L"Open this document"},
    {ID_EDIT_CLEAR, L"Erase the selection\nErase"},
    {ID_EDIT_CLEAR_ALL, L"Erase everything\nErase All"},
    {ID_EDIT_COPY, L"Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, L"Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_FIND, L"Find the specified text\nFind"},
    {ID_EDIT_PASTE, L"Insert Clipboard contents\nPaste"},
    {ID_EDIT_REPEAT, L"Repeat the last action\nRepeat"},
    {ID_EDIT_REPLACE, L"Replace specific text with different text\nReplace"},
    {ID_EDIT_SELECT_ALL, L"Select the entire document\nSelect All"},
    {ID_EDIT_UNDO, L"Undo the last action\nUndo"},
    {ID_EDIT_REDO, L"Redo the previously undone action\nRedo"},
    {ID_WINDOW_SPLIT, L"Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, L"Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, L"Quit the application; prompts to save documents\nExit"},
    {ID_NEXT_PANE, L"Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, L"Switch back to the previous window pane\nPrevious Pane"},
    {ID_INDICATOR_EXT, L"EXT"},
    {ID_INDICATOR_CAPS, L"CAP"},
    {ID_INDICATOR_NUM, L"NUM"},
    {ID_INDICATOR_SCRL, L"SCRL"},
    {ID_INDICATOR_OVR, L"OVR"},
    {ID_INDICATOR_REC, L"REC"},
    {ID_VIEW_TOOLBAR, L"Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, L"Show or hide the status bar\nToggle Status Bar"},
};

// Hands the whole table to AfxSetStringTable during static initialisation, before main reaches
// AfxWinMain. The count is computed from the array, so entries can be added or removed freely. The
// array has static storage, so it lives as long as the program whether or not the layer keeps only
// its pointer.
[[maybe_unused]] const bool kInstalled = [] {
  AfxSetStringTable(kStringTable, sizeof kStringTable / sizeof kStringTable[0]);
  return true;
}();

}  // namespace
