#include "app/win32/about_box.h"

#include "app/win32/resource.h"

CAboutBox::CAboutBox(HWND owner) : DialogWindow(IDD_ABOUTBOX, owner) {}
