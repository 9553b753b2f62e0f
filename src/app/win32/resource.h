// Identifiers of the launcher's Windows resources, shared by lorvane.rc and the code.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_LAUNCHER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_SPLASH 131
#define IDC_STATUS_TEXT 1000
#define IDC_PROGRESS 1001
#define IDC_SPLASH_PICTURE 1002
#define IDC_ABOUT_VERSION 1003
#define IDC_ABOUT_COPYRIGHT 1004

// The About item of the window menu. System commands keep their low four bits for the system, so
// the item answers to every id from 16 to 31.
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
