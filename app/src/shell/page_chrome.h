#pragma once

// What the window itself shows for the page: its script dialogs and its context menu. Both speak
// as the app, not as a browser: a dialog is titled with the window's title and shows no address,
// and the context menu holds only what edits or copies text.

#include <webkit2/webkit2.h>

namespace halvorn {

// Connects both to `view`.
void give_page_app_chrome(WebKitWebView* view);

}
