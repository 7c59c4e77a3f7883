/* window_text TITLE: prints the text of every control inside each top-level window captioned
 * TITLE (a message box's message among them), one a line in UTF-8, and exits 0; exits 1 when
 * no such window is shown. Run under Wine beside the program that shows the window, to read
 * what a player reads in it. */

#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static const wchar_t* wanted;
static int found;

static void print_text(HWND window) {
    wchar_t text[4096];
    char utf8[4 * 4096];
    if (GetWindowTextW(window, text, 4096) > 0 &&
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL) > 0) {
        printf("%s\n", utf8);
    }
}

static BOOL CALLBACK each_control(HWND control, LPARAM unused) {
    (void)unused;
    print_text(control);
    return TRUE;
}

static BOOL CALLBACK each_window(HWND window, LPARAM unused) {
    wchar_t title[512];
    (void)unused;
    if (IsWindowVisible(window) && GetWindowTextW(window, title, 512) > 0 &&
        wcscmp(title, wanted) == 0) {
        found = 1;
        EnumChildWindows(window, each_control, 0);
    }
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: window_text TITLE\n");
        return 2;
    }
    wanted = argv[1];
    EnumWindows(each_window, 0);
    fflush(stdout);
    return found ? 0 : 1;
}
